// tarvolin-norms: the norm tables of the records, without a window (see --help, and the
// README's "Norm tables").

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include "records/StationSettings.h"
#include "tarvolin/Version.h"
#include "tools/common/ToolLines.h"
#include "tools/norms/CommandLine.h"
#include "tools/norms/Norms.h"

int main(int argc, char** argv) {
    using namespace tarvolin::norms;
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = ParseCommandLine(arguments);
    if (!line.error.isEmpty()) {
        Complain(line.error);
        return kExitUsage;
    }
    if (line.options.mode == Mode::Version) {
        std::printf("tarvolin-norms %s\n", tarvolin::kVersion);
        return kExitOk;
    }
    tarvolin::tools::QuietQtNotices("tarvolin-norms");
    QCoreApplication app(argc, argv);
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
