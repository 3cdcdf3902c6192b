#pragma once
// A file of personal data, written whole or not at all. The bytes go to a new file beside the
// target, private to its owner (0600) from the moment it exists; commit() puts it in the
// target's place in one rename, and a file never committed is removed. A target that exists
// must be a regular file: a link, a folder or a device is refused, never written through or
// replaced.

#include <QIODevice>
#include <QString>
#include <QTemporaryFile>

namespace tarvolin::report {

class PrivateFile {
public:
    explicit PrivateFile(QString target);
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // Creates the new file; false with errorString() when it cannot.
    bool open();
    // Where to write, once open() succeeded.
    QIODevice& device() { return file_; }
    // Writes out what is buffered, syncs it to the disk and renames it to the target.
    bool commit();
    // Why open() or commit() failed, in Polish, with the target's path.
    QString errorString() const { return error_; }

private:
    bool fail(const QString& why);

    QString target_;
    QTemporaryFile file_;
    QString error_;
};

}  // namespace tarvolin::report
