#pragma once
// Where the program keeps opcje.opt and looks for ports/. A copy in a folder the user can
// write to (a build folder, a copy unpacked anywhere) keeps them beside itself, as it always
// has; an installed copy cannot write beside itself and uses the user's own config folder.

#include <filesystem>

namespace tarvolin::platform {

// The per-user configuration folder of the program: $XDG_CONFIG_HOME/Tarvolin (default
// ~/.config/Tarvolin) on POSIX, %APPDATA%\Tarvolin on Windows. Empty when the OS does not
// tell. Not created here.
std::filesystem::path UserConfigFolder();

// Whether `folder` is one the running user may create files in. POSIX: a system folder
// (below /usr, /bin, /sbin, /opt, /etc) counts as not writable even for root, so an
// installed copy run by root behaves as it does for everyone else. Windows: probed by
// creating and removing a file, since access rights there live in ACLs.
bool IsWritableFolder(const std::filesystem::path& folder);

// The decision itself: `programFolder` when it is writable, else `userFolder`.
std::filesystem::path ChooseHomeFolder(const std::filesystem::path& programFolder,
                                       bool programFolderWritable,
                                       const std::filesystem::path& userFolder);

// The home folder of this run: the executable's folder or the user's config folder, by the
// rule above. The user folder is created (private, 0700 on POSIX) when it is chosen.
std::filesystem::path ProgramHomeFolder();

}  // namespace tarvolin::platform
