/*
 * Turns a location into an open store: a server location leads to PostgreSQL, with or without a
 * local outbox in front, and any other non-empty text is taken as an SQLite file path. The actor
 * is set once an engine has opened.
 */
#include "records/ExaminationStore.h"

#include <QDir>
#include <QStandardPaths>

#include "records/OutboxStore.h"
#include "records/PostgresLocation.h"
#include "records/SqliteEngine.h"
#ifdef TARVOLIN_WITH_POSTGRES
#include "records/PostgresEngine.h"
#endif

namespace tarvolin::records {

namespace {

// The path depends on the application's name, so it is looked up at each call and not kept.
QString DataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

Result<std::unique_ptr<ExaminationStore>> OpenEngine(const QString& location,
                                                     const StoreOptions& options) {
    if (IsServerLocation(location)) {
#ifdef TARVOLIN_WITH_POSTGRES
        StoreOptions direct = options;
        // The connection behind the outbox gets the same options minus the outbox path, as the
        // outbox itself is handled one level up.
        direct.outboxPath.clear();
        if (options.outboxPath.isEmpty())
            return OpenPostgresStore(location, direct);
        // The lambda holds its own copies, so it can still open the server store after this
        // function has returned.
        return OpenOutboxStore(location, options,
                               [location, direct] { return OpenPostgresStore(location, direct); });
#else
        return StoreError::withMessage(
            StoreError::Kind::Unavailable,
            QStringLiteral("Ta wersja programu nie obsługuje serwera PostgreSQL."));
#endif
    }
    if (location.isEmpty())
        return StoreError::withMessage(StoreError::Kind::Invalid,
                                       QStringLiteral("Nie podano pliku bazy danych."));
    return OpenSqliteStore(location, options);
}

}  // namespace

Result<std::unique_ptr<ExaminationStore>> OpenStore(const QString& location,
                                                    const StoreOptions& options) {
    Result<std::unique_ptr<ExaminationStore>> opened = OpenEngine(location, options);
    // A failed open holds no store to set an actor on; its error goes back unchanged.
    if (opened)
        opened.value()->setActor(options.actor);
    return opened;
}

QString DefaultDatabaseLocation() {
    return QDir(DataFolder()).filePath(QStringLiteral("tarvolin.db"));
}

QString DefaultOutboxLocation() {
    return QDir(DataFolder()).filePath(QStringLiteral("outbox.db"));
}

}  // namespace tarvolin::records
