// tarvolin-export: the records as CSV, without a window (see --help, and the README's
// "Exporting for analysis").

#include <QCoreApplication>

#include <cstdio>

#include "records/ExaminationStore.h"
#include "tarvolin/Version.h"
#include "tools/export/CommandLine.h"
#include "tools/export/Export.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The program's name decides the per-user data folder, so the default database is the
    // window's own.
    QCoreApplication::setApplicationName(QStringLiteral("Tarvolin"));

    using namespace tarvolin::exporter;
    const CommandLine line = ParseCommandLine(QCoreApplication::arguments().mid(1));
    if (!line.error.isEmpty()) {
        Complain(line.error);
        return kExitUsage;
    }
    switch (line.options.mode) {
        case Mode::Help:
            std::fputs(
                HelpText(tarvolin::records::DefaultDatabaseLocation()).toLocal8Bit().constData(),
                stdout);
            return kExitOk;
        case Mode::Version:
            std::printf("tarvolin-export %s\n", tarvolin::kVersion);
            return kExitOk;
        default:
            return Run(line.options);
    }
}
