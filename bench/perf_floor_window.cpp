// The floor for the start-up figures: the least a Qt Widgets program does to show one
// empty window. The report sets the program's start-up time and idle memory beside it.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.resize(768, 459);
    window.show();
    return QApplication::exec();
}
