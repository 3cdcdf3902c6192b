#pragma once
// What every process that shows the window sets up first: the program, its tests and the
// screenshot tool all render the same pixels.

class QApplication;

namespace tarvolin::window {

// Fusion style, the font substitutes for the families the layout names, Qt's own texts in
// Polish, and the program's name.
void SetUpApplication(QApplication& app);

}  // namespace tarvolin::window
