// tarvolin-export: the records as CSV, one examination's report as PDF, or everything kept
// about one examinee, without a window (see --help, and the README's "Exporting for analysis").

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

#include "records/StationSettings.h"
#include "tarvolin/Version.h"
#include "tools/common/ToolLines.h"
#include "tools/export/CommandLine.h"
#include "tools/export/Export.h"

int main(int argc, char** argv) {
    using namespace tarvolin::exporter;
    // The command line is read before any application object exists, so that a mode which
    // draws can make the one it needs.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = ParseCommandLine(arguments);
    if (!line.error.isEmpty()) {
        Complain(line.error);
        return kExitUsage;
    }
    if (line.options.mode == Mode::Version) {
        std::printf("tarvolin-export %s\n", tarvolin::kVersion);
        return kExitOk;
    }

    // A report (alone or in an examinee's data) draws text and charts, which needs a GUI
    // application; the offscreen platform gives one without a display. The lists need no more than
    // the core.
    tarvolin::tools::QuietQtNotices("tarvolin-export");
    std::unique_ptr<QCoreApplication> app;
    if (line.options.mode == Mode::Report || line.options.mode == Mode::ExamineeData) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The program's name decides the per-user data folder, so the default database is the
    // window's own.
    QCoreApplication::setApplicationName(QStringLiteral("Tarvolin"));
    if (line.options.mode == Mode::Help) {
        std::fputs(HelpText(tarvolin::records::CurrentStation().database).toLocal8Bit().constData(),
                   stdout);
        return kExitOk;
    }
    return Run(line.options);
}
