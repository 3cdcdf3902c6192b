#pragma once
// Where a save dialog of the program starts: the folder the examiner saved into last in this
// session, or else the user's documents folder (never the program's working folder).

#include <QString>

namespace tarvolin::window {

QString SaveFolder();
// The folder of `savedFile` is where the next save dialog starts.
void RememberSaveFolder(const QString& savedFile);

}  // namespace tarvolin::window
