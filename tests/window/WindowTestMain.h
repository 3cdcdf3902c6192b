#pragma once
// main() for the window tests: Qt's offscreen platform, a private runtime folder, and the same
// application set-up as the program, so fonts and pixels match it.

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include "window/Application.h"

#define TARVOLIN_WINDOW_TEST_MAIN(TestClass)                      \
    int main(int argc, char** argv) {                             \
        QTemporaryDir runtime; /* created 0700 */                 \
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit()); \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))       \
            qputenv("QT_QPA_PLATFORM", "offscreen");              \
        QApplication app(argc, argv);                             \
        tarvolin::window::SetUpApplication(app);                  \
        TestClass test;                                           \
        return QTest::qExec(&test, argc, argv);                   \
    }
