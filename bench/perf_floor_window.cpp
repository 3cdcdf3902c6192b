// The floor for the start-up figures: the least a Qt Widgets program does to show a window of
// the program's kind, a fixed-size main window with a menu bar over an empty client area. The
// report sets the program's start-up time and idle memory beside it.

#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.menuBar()->addMenu(QStringLiteral(" Port COM"));
    auto* client = new QWidget(&window);
    client->setFixedSize(762, 414);
    window.setCentralWidget(client);
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    window.show();
    return QApplication::exec();
}
