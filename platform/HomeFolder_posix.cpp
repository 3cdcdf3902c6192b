#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/HomeFolder.h"
#include "platform/SerialPort.h"

namespace tarvolin::platform {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFolderName = "Tarvolin";

// Where packages put programs; never a place for a user's settings, whoever runs them.
constexpr std::array<std::string_view, 4> kSystemFolders = {"/usr", "/bin", "/sbin", "/opt"};

bool IsBelow(const fs::path& path, std::string_view top) {
    const fs::path base{top};
    auto p = path.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (p == path.end() || *p != *b)
            return false;
    }
    return true;
}

}  // namespace

fs::path UserConfigFolder() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME");
        xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / kFolderName;
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".config" / kFolderName;
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir && *user->pw_dir)
        return fs::path(user->pw_dir) / ".config" / kFolderName;
    return {};
}

bool IsWritableFolder(const fs::path& folder) {
    if (folder.empty())
        return false;
    std::error_code error;
    const fs::path real = fs::canonical(folder, error);
    if (error || !fs::is_directory(real, error))
        return false;
    for (std::string_view top : kSystemFolders) {
        if (IsBelow(real, top))
            return false;
    }
    return ::access(real.c_str(), W_OK) == 0;
}

fs::path ProgramHomeFolder() {
    const fs::path program = ExecutableFolder();
    const fs::path user = UserConfigFolder();
    const fs::path chosen = ChooseHomeFolder(program, IsWritableFolder(program), user);
    if (chosen == user) {
        // Private: it will hold the port choice, and ports/ decides what the program opens.
        std::error_code error;
        if (!fs::exists(user, error) && fs::create_directories(user, error))
            ::chmod(user.c_str(), 0700);
    }
    return chosen;
}

}  // namespace tarvolin::platform
