#pragma once
// The SQLite file on disk, before the driver sees it: an existing file must be a regular
// file the program can read and write in a folder it can write (WAL puts -wal and -shm
// beside it), and a new one is created by us, mode 0600, so personal data is never
// readable by others, not even for an instant.

#include <QString>

#include <utility>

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

// A lock only one holder at a time gets, on a private file at `path` (created when missing).
// The OS drops it when the holder closes it or its process dies, however it dies.
class FileLock {
public:
    explicit FileLock(QString path) : path_(std::move(path)) {}
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock without waiting; true when this holder has it (now or already).
    bool tryLock();
    bool held() const { return fd_ >= 0; }

private:
    QString path_;
    int fd_ = -1;
};

}  // namespace tarvolin::records
