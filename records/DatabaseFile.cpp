/*
 * Readies a database file and its folder, narrows file permissions and holds a lock on a file.
 * PrepareDatabaseFile makes the folder first, then either creates the file exclusively or checks
 * the one that exists, and tells the caller which it was. Refusals carry an error kind and a
 * message for the user. FileLock keeps its descriptor open for as long as it holds the lock.
 */
#include "records/DatabaseFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#endif

namespace tarvolin::records {

namespace {

using Kind = StoreError::Kind;

StoreError Refused(Kind kind, const char* message) {
    return StoreError::withMessage(kind, QString::fromUtf8(message));
}

// Creates the missing folders of `folder` one by one, each private to its owner.
bool MakeFolder(const QString& folder) {
    QStringList missing;
    QString existing = QDir::cleanPath(folder);
    // Climbs to the nearest existing ancestor, prepending so that the outermost folder is made
    // first: with only /a present, /a/b/c yields /a/b and then /a/b/c.
    while (!QFileInfo(existing).exists()) {
        missing.prepend(existing);
        const QString parent = QFileInfo(existing).path();
        // A root is its own parent, so without this test a root that does not exist would keep the
        // loop running forever.
        if (parent == existing)
            return false;
        existing = parent;
    }
    if (!QFileInfo(existing).isDir())
        return false;
    for (const QString& path : missing) {
        if (!QDir().mkdir(path))
            return false;
        // Only folders made here are narrowed; those that already existed keep their permissions.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return true;
}

#ifdef Q_OS_UNIX

bool Can(const QByteArray& path, int mode) {
    // AT_EACCESS tests the effective user and group, the ones an actual open is judged by, instead
    // of the real ones.
    return faccessat(AT_FDCWD, path.constData(), mode, AT_EACCESS) == 0;
}

#endif

}  // namespace

Result<FileState> PrepareDatabaseFile(const QString& path) {
    const QFileInfo info(path);
    if (!MakeFolder(info.absolutePath()))
        return Refused(Kind::ReadOnly, "Nie można utworzyć folderu bazy danych.");
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        // Only ENOENT leads on to creating the file; after another error, such as a folder that
        // may not be searched, the file may well exist.
        if (errno != ENOENT)
            return Refused(Kind::Unreadable, "Nie można odczytać pliku bazy danych.");
        // O_EXCL fails if anything has taken the name since the stat above, so Created is returned
        // only for a file this call made.
        const int fd =
            ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            // The umask may have taken bits away, never added any: make it exactly 0600.
            ::fchmod(fd, S_IRUSR | S_IWUSR);
            ::close(fd);
            return FileState::Created;
        }
        // Copied at once, because later calls may overwrite errno.
        const int error = errno;
        if (error == EACCES || error == EROFS || error == EPERM)
            return Refused(Kind::ReadOnly, "Nie można utworzyć pliku bazy danych w tym folderze.");
        // A symbolic link with no target also ends up here: stat gives ENOENT, open gives EEXIST,
        // and the second stat fails, so it is refused as unreadable.
        if (error != EEXIST)
            return StoreError::of(Kind::Failed, QString::fromLocal8Bit(std::strerror(error)));
        // Another program created it meanwhile: check it as an existing file.
        if (::stat(native.constData(), &st) != 0)
            return Refused(Kind::Unreadable, "Nie można odczytać pliku bazy danych.");
    }
    if (!S_ISREG(st.st_mode))
        return Refused(Kind::Unreadable, "Wskazana baza danych nie jest zwykłym plikiem.");
    if (!Can(native, R_OK))
        return Refused(Kind::Unreadable, "Brak uprawnień do odczytu pliku bazy danych.");
    if (!Can(native, W_OK))
        return Refused(Kind::ReadOnly, "Plik bazy danych jest tylko do odczytu.");
    // Creating files beside the database takes both write and search permission on the folder.
    if (!Can(folder, W_OK | X_OK))
        return Refused(Kind::ReadOnly, "Folder bazy danych jest tylko do odczytu.");
    return FileState::Existing;
#else
    if (!info.exists()) {
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return Refused(Kind::ReadOnly, "Nie można utworzyć pliku bazy danych w tym folderze.");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return FileState::Created;
    }
    if (!info.isFile())
        return Refused(Kind::Unreadable, "Wskazana baza danych nie jest zwykłym plikiem.");
    if (!info.isReadable())
        return Refused(Kind::Unreadable, "Brak uprawnień do odczytu pliku bazy danych.");
    if (!info.isWritable())
        return Refused(Kind::ReadOnly, "Plik bazy danych jest tylko do odczytu.");
    return FileState::Existing;
#endif
}

bool MakePrivateFolder(const QString& folder) {
    return MakeFolder(folder);
}

void MakePrivate(const QString& path) {
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // lstat looks at a link itself, so links are left alone, as are files of another owner. The
    // mask keeps at most the owner's read and write bits: 0640 becomes 0600 and 0440 becomes 0400.
    if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::chmod(native.constData(), st.st_mode & (S_IRUSR | S_IWUSR));
#else
    Q_UNUSED(path);
#endif
}

FileLock::~FileLock() {
    // Closing the descriptor gives up the lock; the file stays on disk.
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileLock::tryLock() {
    // A repeated call must not open the file again, since the new descriptor would be refused by
    // the lock already held here.
    if (fd_ >= 0)
        return true;
    const int fd = ::open(QFile::encodeName(path_).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // flock belongs to this open file: another open of the same file, even in this process,
    // does not get it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // Stored only once the lock is held, so a descriptor of 0 or more means locked.
    fd_ = fd;
    return true;
}

}  // namespace tarvolin::records
