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
        case kFull:
            return StoreError::withMessage(
                Kind::Failed, QStringLiteral("Brak miejsca na dysku dla bazy danych."), detail);
        case kIoErr:
            return StoreError::withMessage(
                Kind::Failed, QStringLiteral("Błąd odczytu lub zapisu pliku bazy danych."), detail);
        default:
            return StoreError::of(Kind::Failed, detail);
    }
}

}  // namespace

QString Dialect::expand(const char* sql) const {
    QString text = QString::fromUtf8(sql);
    text.replace(QLatin1String("{BLOB}"), blobType);
    text.replace(QLatin1String("{IDENTITY}"), identityKey);
    text.replace(QLatin1String("{COMPACT}"), compactTable);
    return text;
}

const Dialect& SqliteDialect() {
    static const Dialect dialect{
        QStringLiteral("BLOB"),
        QStringLiteral("INTEGER PRIMARY KEY"),  // the rowid itself
        QStringLiteral(" WITHOUT ROWID"),
        QStringLiteral("BEGIN IMMEDIATE"),
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"),
        &ClassifySqlite,
    };
    return dialect;
}

}  // namespace tarvolin::records
