// The settings file on Windows.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

#include "platform/SettingsFile.h"

namespace tarvolin::platform {
namespace {

namespace fs = std::filesystem;

// FormatMessageA allocates the buffer itself and stores its address through the cast pointer, so
// the text is copied into a string before LocalFree releases it. A code with no system text
// becomes its number, for example "error 1234". System messages end in a line break, which is
// trimmed so the text fits inside a line.
std::string ErrorText(DWORD code) {
    char* text = nullptr;
    const DWORD size = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message =
        size > 0 && text != nullptr ? std::string(text, size) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

}  // namespace

std::optional<std::string> ReadRegularFile(const fs::path& path, std::size_t limit) {
    // A folder does not open without backup semantics; a device or pipe is not a disk file.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<std::string> content;
    if (GetFileType(file) == FILE_TYPE_DISK) {
        std::string text(limit, '\0');
        std::size_t got = 0;
        while (got < limit) {
            DWORD read = 0;
            // ReadFile counts in a DWORD, so each request is capped at 1 MiB (1 << 20). A
            // 3,000,000-byte limit on a large enough file takes at least three passes.
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(limit - got, 1 << 20));
            if (!ReadFile(file, text.data() + got, want, &read, nullptr) || read == 0)
                break;
            got += read;
        }
        // The buffer was sized for the full limit, so the unread tail is cut off. An empty file
        // gives an empty string, not nullopt.
        text.resize(got);
        content = std::move(text);
    }
    CloseHandle(file);
    return content;
}

bool ReplaceWholeFile(const fs::path& path, std::string_view content, std::string& error) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(L".");
    wchar_t temporary[MAX_PATH + 1] = {};
    // With 0 as the unique number the call also creates the file, which reserves the name. From
    // here on each failure has to delete it, even when the open below fails.
    if (GetTempFileNameW(folder.c_str(), L"opt", 0, temporary) == 0) {
        error = ErrorText(GetLastError());
        return false;
    }
    const HANDLE file = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    bool done = file != INVALID_HANDLE_VALUE;
    DWORD code = done ? ERROR_SUCCESS : GetLastError();
    if (done) {
        DWORD written = 0;
        done =
            (content.empty() || (WriteFile(file, content.data(), static_cast<DWORD>(content.size()),
                                           &written, nullptr) &&
                                 written == content.size())) &&
            FlushFileBuffers(file);
        // Read before CloseHandle, which may overwrite the thread's last error.
        if (!done)
            code = GetLastError();
        // The handle was opened with no sharing, so the move below would fail while it was still
        // open.
        CloseHandle(file);
    }
    // The name itself is replaced: a link there is not written through.
    if (done &&
        !MoveFileExW(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        done = false;
        code = GetLastError();
    }
    if (!done) {
        DeleteFileW(temporary);
        error = ErrorText(code);
        return false;
    }
    return true;
}

}  // namespace tarvolin::platform
