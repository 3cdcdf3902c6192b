#pragma once
// main() for the report tests: a Qt GUI application on the offscreen platform (fonts and
// painting, no window) with a private runtime folder.

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

#define TARVOLIN_REPORT_TEST_MAIN(TestClass)                      \
    int main(int argc, char** argv) {                             \
        QTemporaryDir runtime; /* created 0700 */                 \
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit()); \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))       \
            qputenv("QT_QPA_PLATFORM", "offscreen");              \
        QGuiApplication app(argc, argv);                          \
        TestClass test;                                           \
        return QTest::qExec(&test, argc, argv);                   \
    }
