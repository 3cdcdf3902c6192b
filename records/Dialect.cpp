/*
 * Supplies the two engine descriptions that shared SQL code works from, one for SQLite and one for
 * PostgreSQL. Each is a constant built on first use and holds SQL fragments, a flag for server
 * functions and a pointer to the classifier that turns a driver error into a StoreError. A
 * migration statement is first tested with runs, then passed through expand, which fills in the
 * engine's words and drops the engine mark. The classifiers keep the driver's text as detail, so
 * the kind drives the program's reaction while the original wording survives.
 */
#include "records/Dialect.h"

#include <QSqlError>

namespace tarvolin::records {

namespace {

// SQLite's primary result codes (the low byte of an extended one).
enum SqliteCode {
    kPerm = 3,
    kBusy = 5,
    kLocked = 6,
    kReadOnly = 8,
    kIoErr = 10,
    kCorrupt = 11,
    kFull = 13,
    kCantOpen = 14,
    kNotADb = 26,
};

StoreError ClassifySqlite(const QSqlError& error) {
    using Kind = StoreError::Kind;
    const QString detail = error.text();
    bool numeric = false;
    // The mask folds extended codes into their primary one: 517 & 0xFF = 5 (busy), 778 & 0xFF = 10
    // (I/O error). Text that is no number converts to 0, which would look like a real code, hence
    // the separate flag.
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xFF;
    if (!numeric)
        return StoreError::of(Kind::Failed, detail);
    switch (code) {
        case kBusy:
        case kLocked:
            return StoreError::of(Kind::Locked, detail);
        case kReadOnly:
            return StoreError::of(Kind::ReadOnly, detail);
        case kCorrupt:
        case kNotADb:
            return StoreError::of(Kind::Corrupt, detail);
        case kPerm:
        case kCantOpen:
            return StoreError::of(Kind::Unreadable, detail);
        // A full disk and an I/O error have no kind of their own; they stay Failed and differ only
        // by message.
        case kFull:
            return StoreError::withMessage(
                Kind::Failed, QStringLiteral("Brak miejsca na dysku dla bazy danych."), detail);
        case kIoErr:
            return StoreError::withMessage(
                Kind::Failed, QStringLiteral("Błąd odczytu lub zapisu pliku bazy danych."), detail);
        // Constraint failures end here too: 2067 & 0xFF = 19, which no case names.
        default:
            return StoreError::of(Kind::Failed, detail);
    }
}

// PostgreSQL reports SQLSTATE codes; errors without one come from the client library and
// mean the connection is gone (or was never there).
StoreError ClassifyPostgres(const QSqlError& error) {
    using Kind = StoreError::Kind;
    const QString detail = error.text();
    const QString state = error.nativeErrorCode();
    // An SQLSTATE is always five characters, so an empty code takes this branch.
    if (state.size() != 5)
        return StoreError::of(Kind::Unavailable, detail);
    const QString group = state.left(2);
    // Class 08 is matched whole, but 57 and 53 by full code, because their members part ways
    // below: 57014 is a cancelled statement and 53100 a full disk.
    if (group == QLatin1String("08") || state == QLatin1String("57P01") ||
        state == QLatin1String("57P02") || state == QLatin1String("57P03") ||
        state == QLatin1String("53300"))
        return StoreError::of(Kind::Unavailable, detail);  // gone, restarting, or full
    if (state == QLatin1String("57014"))
        return StoreError::withMessage(
            Kind::Unavailable,
            QStringLiteral("Serwer bazy danych nie odpowiedział w wyznaczonym czasie."), detail);
    // Lock not available, serialization failure and deadlock: the transaction lost to a concurrent
    // one, and the same work may succeed when run again.
    if (state == QLatin1String("55P03") || state == QLatin1String("40001") ||
        state == QLatin1String("40P01"))
        return StoreError::of(Kind::Locked, detail);
    if (state == QLatin1String("42501"))
        return StoreError::withMessage(
            Kind::Denied,
            QStringLiteral("To konto nie ma na serwerze bazy danych uprawnień do tej operacji. "
                           "Uprawnienia nadaje administrator bazy danych."),
            detail);
    if (group == QLatin1String("28"))
        return StoreError::of(Kind::Denied, detail);
    if (state == QLatin1String("25006"))
        return StoreError::withMessage(
            Kind::ReadOnly, QStringLiteral("Serwer bazy danych przyjmuje teraz tylko odczyt."),
            detail);
    // This test and the next must stay ahead of the class 23 test, which would turn both into
    // Invalid. A missing NOT NULL value, 23502, does fall through to it.
    if (state == QLatin1String("23505"))
        return StoreError::of(Kind::Duplicate, detail);
    if (state == QLatin1String("23503"))
        return StoreError::of(Kind::NotFound, detail);
    if (group == QLatin1String("23") || group == QLatin1String("22"))
        return StoreError::of(Kind::Invalid, detail);
    if (state == QLatin1String("53100"))
        return StoreError::withMessage(
            Kind::Failed, QStringLiteral("Na serwerze bazy danych brakuje miejsca na dysku."),
            detail);
    if (group == QLatin1String("XX"))
        return StoreError::of(Kind::Corrupt, detail);
    return StoreError::of(Kind::Failed, detail);
}

}  // namespace

// Replaces the marks wherever they occur, so "{IDENTITY}" becomes "INTEGER PRIMARY KEY" on SQLite.
// An empty word, such as PostgreSQL's compactTable, simply makes its mark vanish.
QString Dialect::expand(const char* sql) const {
    QString text = QString::fromUtf8(sql);
    text.replace(QLatin1String("{BLOB}"), blobType);
    text.replace(QLatin1String("{IDENTITY}"), identityKey);
    text.replace(QLatin1String("{COMPACT}"), compactTable);
    text.remove(QLatin1String("{SQLITE}"));
    text.remove(QLatin1String("{POSTGRES}"));
    return text;
}

// The mark counts only as the very first characters: with a space before it, the statement would
// run on both engines. serverFunctions doubles as the test for which engine this is.
bool Dialect::runs(const char* sql) const {
    const QLatin1String text(sql);
    if (text.startsWith(QLatin1String("{SQLITE}")))
        return !serverFunctions;
    if (text.startsWith(QLatin1String("{POSTGRES}")))
        return serverFunctions;
    return true;
}

const Dialect& SqliteDialect() {
    // Values are matched to the struct's fields by position, and most are strings, so two swapped
    // ones would still compile. Keep the order of the declaration.
    static const Dialect dialect{
        QStringLiteral("BLOB"),
        QStringLiteral("INTEGER PRIMARY KEY"),  // the rowid itself
        QStringLiteral(" WITHOUT ROWID"),
        QStringLiteral("BEGIN IMMEDIATE"),
        QString(),
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"),
        &ClassifySqlite,
        false,
        QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"),
    };
    return dialect;
}

const Dialect& PostgresDialect() {
    // afterErasure is left out at the end and keeps its empty default. The advisory lock lasts
    // until its transaction ends, so lockSchema has to run inside the migration's own transaction.
    static const Dialect dialect{
        QStringLiteral("BYTEA"),
        QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"),
        QString(),
        QStringLiteral("BEGIN"),
        // One key for "the schema of this database": stations opening it at once migrate it
        // one after the other, and the second finds nothing left to do.
        QStringLiteral("SELECT pg_advisory_xact_lock(7461727669)"),
        QStringLiteral("SELECT tablename FROM pg_catalog.pg_tables"
                       " WHERE schemaname = current_schema()"),
        &ClassifyPostgres,
        true,
    };
    return dialect;
}

}  // namespace tarvolin::records
