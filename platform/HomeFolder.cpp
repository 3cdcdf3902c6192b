/*
 * Picks one of two folders purely from its arguments, without touching the disk.
 */
#include "platform/HomeFolder.h"

namespace tarvolin::platform {

std::filesystem::path ChooseHomeFolder(const std::filesystem::path& programFolder,
                                       bool programFolderWritable,
                                       const std::filesystem::path& userFolder) {
    // An empty user folder leaves the program folder, even an unwritable one.
    if (programFolderWritable || userFolder.empty())
        return programFolder;
    return userFolder;
}

}  // namespace tarvolin::platform
