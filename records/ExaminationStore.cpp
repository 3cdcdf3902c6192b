#include "records/ExaminationStore.h"

#include <QDir>
#include <QStandardPaths>

#include "records/SqliteEngine.h"

namespace tarvolin::records {

Result<std::unique_ptr<ExaminationStore>> OpenStore(const QString& location,
                                                    const StoreOptions& options) {
    if (location.startsWith(QLatin1String("postgresql:"), Qt::CaseInsensitive) ||
        location.startsWith(QLatin1String("postgres:"), Qt::CaseInsensitive))
        return StoreError::withMessage(
            StoreError::Kind::Unavailable,
            QStringLiteral("Ta wersja programu nie obsługuje jeszcze serwera PostgreSQL."));
    if (location.isEmpty())
        return StoreError::withMessage(StoreError::Kind::Invalid,
                                       QStringLiteral("Nie podano pliku bazy danych."));
    return OpenSqliteStore(location, options);
}

QString DefaultDatabaseLocation() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("tarvolin.db"));
}

}  // namespace tarvolin::records
