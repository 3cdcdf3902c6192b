// The settings file's two calls on Windows: only a disk file is read, and a save replaces the
// file whole through a new file beside it.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/SettingsFile.h"

namespace tarvolin::platform {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own, so a count of its entries shows whether a save left
// an extra file behind.
class WindowsSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's folder;
        // ids get reused, so leftovers are removed first.
        folder_ = fs::temp_directory_path() /
                  ("tarvolin-settings-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // With an error code passed in, a folder that can't be deleted doesn't throw out of the
        // teardown.
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    fs::path At() const { return folder_ / "opcje.opt"; }
    // Binary mode keeps CR LF as two bytes for the exact comparison; a file that can't be opened
    // reads as empty.
    std::string Contents() const {
        std::ifstream in(At(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::size_t Entries() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_))
            ++n;
        return n;
    }
    fs::path folder_;
};

TEST_F(WindowsSettingsFile, AFileIsReadUpToTheLimitAndReplacedWhole) {
    EXPECT_EQ(ReadRegularFile(At(), 256), std::nullopt) << "missing";
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the read.
    std::ofstream(At(), std::ios::binary) << "COM3\r\nmore than asked for";
    // Four letters plus CR and LF make 6 bytes: a longer file is cut at the limit, not refused.
    EXPECT_EQ(ReadRegularFile(At(), 6), std::string("COM3\r\n"));

    std::string error;
    ASSERT_TRUE(ReplaceWholeFile(At(), "COM2\r\n", error)) << error;
    EXPECT_EQ(Contents(), "COM2\r\n");
    EXPECT_EQ(Entries(), 1u) << "the new file took the old one's place";
}

TEST_F(WindowsSettingsFile, AFolderAtTheNameIsNeitherReadNorReplaced) {
    fs::create_directory(At());
    EXPECT_EQ(ReadRegularFile(At(), 256), std::nullopt);
    std::string error;
    EXPECT_FALSE(ReplaceWholeFile(At(), "COM2\r\n", error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(At()));
    // The one entry is the folder made above.
    EXPECT_EQ(Entries(), 1u) << "no new file left behind";
}

TEST_F(WindowsSettingsFile, AFolderThatIsNotThereFailsWithAReason) {
    std::string error;
    EXPECT_FALSE(ReplaceWholeFile(folder_ / "absent" / "opcje.opt", "COM1\r\n", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace tarvolin::platform
