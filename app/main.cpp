// The program: one main window on a Qt application. It reads no command line, environment
// variable or registry value of its own.

#include <QApplication>

#include "window/Application.h"
#include "window/UnitForm.h"

int main(int, char** argv) {
    // Only the program's own path reaches Qt: no option on the command line changes anything.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    tarvolin::window::SetUpApplication(app);

    int result = 0;
    {
        // The window assigns Form1 before its creation steps run; leaving this block runs
        // FormDestroy, which stops a reader and frees the link (saving opcje.opt).
        tarvolin::window::TForm1 window;
        window.show();
        result = QApplication::exec();
    }
    return result;
}
