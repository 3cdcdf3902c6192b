// Where an installed copy and a copy in its own folder keep their files.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/HomeFolder.h"

namespace tarvolin::platform {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserConfigFolder, FollowsTheBaseDirectoryRules) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/srv/conf", "/home/ola", "/srv/conf/Tarvolin"},
        {nullptr, "/home/ola", "/home/ola/.config/Tarvolin"},
        {"", "/home/ola", "/home/ola/.config/Tarvolin"},
        {"relative/conf", "/home/ola", "/home/ola/.config/Tarvolin"},  // invalid: ignored
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(UserConfigFolder(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(IsWritableFolder, TellsABuildFolderFromAnInstalledOne) {
    const fs::path temp =
        fs::temp_directory_path() / ("tarvolin-home-" + std::to_string(::getpid()));
    fs::create_directories(temp / "sub");
    fs::create_symlink(temp / "sub", temp / "link");

    EXPECT_TRUE(IsWritableFolder(temp / "sub"));
    EXPECT_TRUE(IsWritableFolder(temp / "link"));  // judged by where it leads
    EXPECT_FALSE(IsWritableFolder(temp / "missing"));
    EXPECT_FALSE(IsWritableFolder(fs::path{}));
    // Package folders count as installed even for root, who may write anywhere.
    for (const char* system : {"/usr/bin", "/usr/local/bin", "/bin", "/usr"})
        EXPECT_FALSE(IsWritableFolder(system)) << system;

    if (::geteuid() != 0) {
        ::chmod((temp / "sub").c_str(), 0555);
        EXPECT_FALSE(IsWritableFolder(temp / "sub"));
        ::chmod((temp / "sub").c_str(), 0755);
    }
    fs::remove_all(temp);
}

TEST(ChooseHomeFolder, KeepsAWritableProgramFolder) {
    EXPECT_EQ(ChooseHomeFolder("/work/build", true, "/home/ola/.config/Tarvolin"), "/work/build");
    EXPECT_EQ(ChooseHomeFolder("/usr/bin", false, "/home/ola/.config/Tarvolin"),
              "/home/ola/.config/Tarvolin");
    // With no user folder to go to, the program folder is still the best there is.
    EXPECT_EQ(ChooseHomeFolder("/usr/bin", false, ""), "/usr/bin");
}

}  // namespace
}  // namespace tarvolin::platform
