#pragma once
// The SQLite file on disk, before the driver sees it: an existing file must be a regular
// file the program can read and write in a folder it can write (WAL puts -wal and -shm
// beside it), and a new one is created by us, mode 0600, so personal data is never
// readable by others, not even for an instant.

#include <QString>

#include "records/Result.h"

namespace tarvolin::records {

enum class FileState { Existing, Created };

// Checks the file at `path`, or creates it empty (and its missing folders, 0700).
Result<FileState> PrepareDatabaseFile(const QString& path);

// Takes group and other permissions away from `path` when it exists and is ours.
void MakePrivate(const QString& path);

// Creates the missing folders of `folder`, each private to its owner (0700); false when it
// cannot, or when something else than a folder is in the way.
bool MakePrivateFolder(const QString& folder);

}  // namespace tarvolin::records
