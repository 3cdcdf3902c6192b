// The settings file's two calls against what may lie at its name: a regular file, nothing, a
// folder, a FIFO, a device, and links to each.

#include "platform/SettingsFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/PseudoTerminal.h"

namespace tarvolin::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

// Reads in binary, so CR/LF comes back as written. A file that cannot be opened gives an empty
// string, just like an empty file.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What the test puts at the settings file's name.
enum class Found { Nothing, File, Folder, Fifo, Device, LinkToFile, LinkToFifo, DanglingLink };

// The victim file is written in every case, not only when a link points at it, because the test
// checks its content at the end each time. A failed ASSERT in here leaves only this function; the
// calling test carries on.
void Place(const TempHome& home, Found found, const fs::path& at) {
    const fs::path victim = home.Path() / "victim";
    std::ofstream(victim, std::ios::binary) << "COM7\r\nkeep me\r\n";
    switch (found) {
        case Found::Nothing:
            break;
        case Found::File:
            std::ofstream(at, std::ios::binary) << "COM3\r\n";
            break;
        case Found::Folder:
            fs::create_directory(at);
            break;
        case Found::Fifo:
            ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
            break;
        case Found::Device:
            fs::create_symlink("/dev/zero", at);
            break;
        case Found::LinkToFile:
            fs::create_symlink(victim, at);
            break;
        case Found::LinkToFifo:
            ASSERT_EQ(::mkfifo((home.Path() / "fifo").c_str(), 0600), 0);
            fs::create_symlink(home.Path() / "fifo", at);
            break;
        case Found::DanglingLink:
            fs::create_symlink(home.Path() / "gone", at);
            break;
    }
}

struct Case {
    const char* name;
    Found found;
    // An empty optional means there was no regular file to read, which differs from an empty
    // string.
    std::optional<std::string> read;  // what ReadRegularFile gives
    bool replaced;                    // ReplaceWholeFile succeeds
};

const Case kCases[] = {
    {"nothing", Found::Nothing, std::nullopt, true},
    {"a regular file", Found::File, "COM3\r\n", true},
    {"a folder", Found::Folder, std::nullopt, false},
    // Reading must not wait for a writer, and the FIFO is replaced, not written to.
    {"a FIFO", Found::Fifo, std::nullopt, true},
    {"a device that never ends", Found::Device, std::nullopt, true},
    {"a link to a file", Found::LinkToFile, "COM7\r\nkeep me\r\n", true},
    {"a link to a FIFO", Found::LinkToFifo, std::nullopt, true},
    {"a dangling link", Found::DanglingLink, std::nullopt, true},
};

class SettingsFile : public ::testing::TestWithParam<Case> {};

TEST_P(SettingsFile, ReadsOnlyARegularFileAndReplacesWhateverIsThere) {
    const Case& c = GetParam();
    TempHome home;
    const fs::path at = home.Path() / "opcje.opt";
    Place(home, c.found, at);

    // The read comes first, while the placed object is still there. The limit of 256 is well above
    // both contents, so nothing is cut.
    EXPECT_EQ(ReadRegularFile(at, 256), c.read);

    std::string error;
    EXPECT_EQ(ReplaceWholeFile(at, "COM2\r\n", error), c.replaced) << error;
    if (c.replaced) {
        EXPECT_TRUE(error.empty()) << error;
        // symlink_status looks at the name itself. Following links would let the link-to-a-file
        // case pass even if the link had been left in place.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
        EXPECT_EQ(Contents(at), "COM2\r\n");
        struct stat info {};
        ASSERT_EQ(::stat(at.c_str(), &info), 0);
        // The mode must not be taken over from what was there: the FIFO, for one, was made with
        // 0600.
        EXPECT_EQ(info.st_mode & 0777, 0644u);
    } else {
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(fs::is_directory(at)) << "left as it was";
    }
    // Nothing written through a link, and no temporary file left behind.
    EXPECT_EQ(Contents(home.Path() / "victim"), "COM7\r\nkeep me\r\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home.Path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"opcje.opt", "ports", "victim"};
    // The FIFO behind the link must survive, and its name sorts first. For the dangling link, the
    // list without "gone" shows that no file was created through it.
    if (c.found == Found::LinkToFifo)
        expected.insert(expected.begin(), "fifo");
    EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(AtItsName, SettingsFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Test names may hold only letters, digits and underscores, so "a
                             // FIFO" becomes "a_FIFO". The cast is needed because isalnum is
                             // undefined for negative values.
                             std::string name;
                             for (char ch : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

TEST(SettingsFileRead, StopsAtTheLimit) {
    TempHome home;
    const fs::path at = home.Path() / "opcje.opt";
    std::ofstream(at, std::ios::binary) << "COM1\r\n" << std::string(100000, 'x');
    // The limit counts bytes, line ends included: six for "COM1\r\n" and then four of the x's make
    // ten.
    const auto head = ReadRegularFile(at, 10);
    ASSERT_TRUE(head);
    EXPECT_EQ(*head, "COM1\r\nxxxx");
    // A limit of 0 on a readable file gives an empty string, not the empty optional that stands
    // for no file.
    EXPECT_EQ(ReadRegularFile(at, 0), std::string());
}

TEST(SettingsFileReplace, AFolderThatCannotHoldFilesLeavesNoTrace) {
    // Root ignores permissions; a folder below a regular file cannot exist for anyone.
    TempHome home;
    // The path below uses this regular file as a folder, so creating anything under it fails even
    // for root.
    std::ofstream(home.Path() / "file") << "x";
    std::string error;
    EXPECT_FALSE(ReplaceWholeFile(home.Path() / "file" / "opcje.opt", "COM1\r\n", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Contents(home.Path() / "file"), "x");
}

}  // namespace
}  // namespace tarvolin::platform
