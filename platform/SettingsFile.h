#pragma once
// The settings file beside the program, read and replaced so that nothing found in its place
// can hurt: a FIFO or a device there never blocks start-up, a link there is never written
// through, and a crash while saving leaves the old file or the new one, never half of either.
//
// One implementation file per OS: SettingsFile_posix.cpp and SettingsFile_windows.cpp.
// Plain C++20, no Qt; no call throws.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvolin::platform {

// The first `limit` bytes of `path` when it is a regular file (a link to one is read
// through); nothing when it is missing, unreadable, or anything but a regular file. It never
// waits for a writer: POSIX opens without blocking and checks what it opened.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, std::size_t limit);

// Makes `path` a regular file holding exactly `content`: written to a new file in the same
// folder, flushed to the disk, then renamed over `path`. Whatever `path` was (a file, a
// link, a FIFO) is replaced, never written through. On failure `path` is left as it was,
// the new file is removed, and `error` says why in the OS's words.
bool ReplaceWholeFile(const std::filesystem::path& path, std::string_view content,
                      std::string& error);

}  // namespace tarvolin::platform
