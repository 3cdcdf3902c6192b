/*
 * Settles the home folder on Windows: the executable's folder is tried with a real file, and the
 * one under APPDATA is created only when chosen.
 */
#include <windows.h>

#include <string>
#include <system_error>

#include "platform/HomeFolder.h"
#include "platform/SerialPort.h"

namespace tarvolin::platform {
namespace fs = std::filesystem;

fs::path UserConfigFolder() {
    wchar_t buffer[32768];
    const DWORD got = GetEnvironmentVariableW(L"APPDATA", buffer, 32768);
    // Success returns the length without the terminating null; a value too long for the buffer
    // returns the size needed, so 32768 or more means no usable text.
    if (got == 0 || got >= 32768)
        return {};
    return fs::path(std::wstring(buffer, got)) / L"Tarvolin";
}

bool IsWritableFolder(const fs::path& folder) {
    if (folder.empty())
        return false;
    // Rights live in ACLs and virtualisation may redirect writes; only a real file tells.
    const fs::path probe =
        folder / (L".tarvolin-write-probe-" + std::to_wstring(GetCurrentProcessId()));
    // CREATE_NEW fails on an existing file instead of truncating it; closing the handle deletes
    // the probe.
    const HANDLE handle =
        CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(handle);
    return true;
}

fs::path ProgramHomeFolder() {
    const fs::path program = ExecutableFolder();
    const fs::path user = UserConfigFolder();
    const fs::path chosen = ChooseHomeFolder(program, IsWritableFolder(program), user);
    if (chosen == user) {
        std::error_code error;
        // The error overload reports a failed creation without throwing; the path is returned
        // either way.
        fs::create_directories(user, error);
    }
    return chosen;
}

}  // namespace tarvolin::platform
