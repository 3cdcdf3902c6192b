// The program: one main window on a Qt application. Besides --version it reads no command
// line, environment variable or registry value of its own.

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstring>

#include "tarvolin/Version.h"
#include "window/Application.h"
#include "window/UnitForm.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tarvolin %s\n", tarvolin::kVersion);
        return 0;
    }

    // Only the program's own path reaches Qt: no option on the command line changes anything.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    tarvolin::window::SetUpApplication(app);
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/org.tarvolin.Tarvolin.png").arg(size));
    QApplication::setWindowIcon(icon);
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tarvolin.Tarvolin"));

    int result = 0;
    {
        // The window assigns Form1 before its creation steps run. Closing it runs FormDestroy,
        // which stops a reader, saves opcje.opt and gives the port back; leaving this block
        // frees the window and the link.
        tarvolin::window::TForm1 window;
        window.show();
        result = QApplication::exec();
    }
    return result;
}
