/*
 * Holds one folder for the life of the process, set by RememberSaveFolder and read by SaveFolder.
 */
#include "window/SaveFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tarvolin::window {
namespace {

QString& LastFolder() {
    static QString folder;
    return folder;
}

}  // namespace

QString SaveFolder() {
    // The remembered folder may have been deleted or unmounted since, so it is checked on every
    // call.
    if (!LastFolder().isEmpty() && QFileInfo(LastFolder()).isDir())
        return LastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void RememberSaveFolder(const QString& savedFile) {
    LastFolder() = QFileInfo(savedFile).absolutePath();
}

}  // namespace tarvolin::window
