// tarvolin-export: the records as CSV, without a window (see --help, and the README's
// "Exporting for analysis").

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include "records/ExaminationStore.h"
#include "tarvolin/Version.h"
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

    QCoreApplication app(argc, argv);
    // The program's name decides the per-user data folder, so the default database is the
    // window's own.
    QCoreApplication::setApplicationName(QStringLiteral("Tarvolin"));
    if (line.options.mode == Mode::Help) {
        std::fputs(HelpText(tarvolin::records::DefaultDatabaseLocation()).toLocal8Bit().constData(),
                   stdout);
        return kExitOk;
    }
    return Run(line.options);
}
