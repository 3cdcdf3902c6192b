/*
 * Writes a file by filling a hidden temporary in the target's folder and renaming it over the
 * target once its bytes are flushed and, on Unix, synced. open() has to succeed before anything
 * goes through device(), and commit() ends the work. A failing step leaves through fail(), which
 * keeps the message for errorString(). Until the rename succeeds auto-removal stays on, so the
 * temporary goes with the object.
 */
#include "report/PrivateFile.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>

#include <cstdio>
#endif

namespace tarvolin::report {

PrivateFile::PrivateFile(QString target) : target_(std::move(target)) {
    file_.setAutoRemove(true);
}

PrivateFile::~PrivateFile() = default;  // QTemporaryFile removes a file never committed

// The answer is fixed at false, so a caller records the reason and leaves in one return statement.
bool PrivateFile::fail(const QString& why) {
    error_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(target_), why);
    return false;
}

bool PrivateFile::open() {
    const QFileInfo info(target_);
    // isFile() follows a link, so a link to a regular file would pass without its own test. A
    // target that does not exist yet is accepted.
    if (info.isSymLink() || (info.exists() && !info.isFile()))
        return fail(QStringLiteral("to nie jest zwykły plik."));
    if (!info.dir().exists())
        return fail(QStringLiteral("nie ma takiego folderu."));
    // Hidden, in the target's folder, so the rename never crosses file systems.
    file_.setFileTemplate(
        info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".XXXXXX")));
    if (!file_.open())
        return fail(QStringLiteral("nie można utworzyć pliku (%1).").arg(file_.errorString()));
    // QTemporaryFile creates it 0600 already; say so rather than rely on it.
    file_.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

bool PrivateFile::commit() {
    if (!file_.isOpen())
        return fail(QStringLiteral("plik nie jest otwarty."));
    if (!file_.flush())
        return fail(QStringLiteral("nie można zapisać pliku (%1).").arg(file_.errorString()));
#ifdef Q_OS_UNIX
    // fsync() needs the open descriptor and covers only what flush() has handed to the system,
    // hence its place between flush() and close().
    if (::fsync(file_.handle()) != 0)
        return fail(QStringLiteral("nie można zapisać pliku na dysk."));
#endif
    const QString written = file_.fileName();
    file_.close();
    // The check of open() again, just before the rename replaces what is there.
    const QFileInfo info(target_);
    if (info.isSymLink() || (info.exists() && !info.isFile()))
        return fail(QStringLiteral("to nie jest zwykły plik."));
#ifdef Q_OS_UNIX
    // QFile::rename() refuses a destination that exists; this call replaces it in one step.
    const bool renamed = ::rename(QFile::encodeName(written).constData(),
                                  QFile::encodeName(target_).constData()) == 0;
#else
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(written.toStdU16String()),
                            std::filesystem::path(target_.toStdU16String()), error);
    const bool renamed = !error;
#endif
    if (!renamed)
        return fail(QStringLiteral("nie można zapisać pliku pod tą nazwą."));
    file_.setAutoRemove(false);
    return true;
}

}  // namespace tarvolin::report
