// tarvolin-migrate: brings a database's tables to this program's version, as the account
// that owns them, so stations (whose account may not create tables) can use it.
//   tarvolin-migrate --database LOCATION
// LOCATION as a station names it (postgresql://owner@server/tarvolin?sslmode=...), or a
// SQLite file. tools/server/create-database.sh runs it for a new database.

#include <QCoreApplication>

#include <cstdio>

#include "records/ExaminationStore.h"
#include "records/Schema.h"
#include "tarvolin/Version.h"

using namespace tarvolin::records;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tarvolin"));
    const QStringList args = app.arguments();
    if (args.size() == 2 && args[1] == QLatin1String("--version")) {
        std::printf("tarvolin-migrate %s\n", tarvolin::kVersion);
        return 0;
    }
    if (args.size() != 3 || args[1] != QLatin1String("--database")) {
        std::fprintf(stderr, "Użycie: tarvolin-migrate --database ADRES\n");
        return 2;
    }
    Result<std::unique_ptr<ExaminationStore>> store = OpenStore(args[2]);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(store.error().message));
        if (!store.error().detail.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(store.error().detail));
        return 1;
    }
    std::printf("Baza danych gotowa: tabele w wersji %d.\n", kSchemaVersion);
    return 0;
}
