/*
 * Turns a file path into a ready store: the file is prepared, opened under a connection name of
 * its own, set up and checked by SetUp, and then handed to a SqlStore, which owns the connection
 * from there on. SetUp reads the schema before it changes anything, so a file it refuses keeps its
 * contents. If opening or setup fails, the connection is removed, and a file this call created is
 * deleted again.
 */
#include "records/SqliteEngine.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "records/DatabaseFile.h"
#include "records/Schema.h"
#include "records/SqlStore.h"

namespace tarvolin::records {

namespace {

using Kind = StoreError::Kind;

// Qt replaces a connection when its name is added twice, so each store needs its own. The counter
// only has to give distinct numbers, which relaxed ordering does.
QString NewConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tarvolin-records-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Runs one statement and returns its first value (a PRAGMA's answer).
Result<QVariant> Ask(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        return SqliteDialect().classify(q.lastError());
    // A statement that answers with no row gives an invalid QVariant, not an error.
    QVariant answer = q.next() ? q.value(0) : QVariant();
    q.finish();
    return answer;
}

Result<void> SetUp(QSqlDatabase& db, bool reader) {
    const Dialect& dialect = SqliteDialect();
    // Connection settings only: nothing here writes to the file.
    if (Result<QVariant> r = Ask(db, QStringLiteral("PRAGMA foreign_keys = ON")); !r)
        return r.error();
    // What is deleted (an erased person above all) is overwritten, not left in free pages.
    if (Result<QVariant> r = Ask(db, QStringLiteral("PRAGMA secure_delete = ON")); !r)
        return r.error();
    // Look before writing: a file that is not ours, or is newer, is left as it is.
    Result<SchemaState> schema = ReadSchemaState(db, dialect);
    if (!schema)
        return schema.error();
    if (Result<void> usable = CheckUsable(schema.value()); !usable)
        return usable;
    // The store that writes set the file up; a reader takes no write lock for that.
    if (reader && schema.value().current >= kSchemaVersion)
        return {};
    // WAL comes before the migration and is kept in the file; synchronous belongs to this
    // connection alone and is set at each open.
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL"}) {
        if (Result<QVariant> r = Ask(db, QString::fromLatin1(pragma)); !r)
            return r.error();
    }
    if (Result<void> migrated = Migrate(db, dialect); !migrated)
        return migrated;
    // SQLite reports no error when it cannot switch to WAL: it answers with the mode that stays in
    // force. So the mode is read back and compared.
    Result<QVariant> mode = Ask(db, QStringLiteral("PRAGMA journal_mode"));
    if (!mode)
        return mode.error();
    if (mode.value().toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return StoreError::withMessage(
            Kind::Failed,
            QStringLiteral("Baza danych nie może pracować w trybie WAL w tym folderze."),
            mode.value().toString());
    return {};
}

}  // namespace

Result<std::unique_ptr<ExaminationStore>> OpenSqliteStore(const QString& path,
                                                          const StoreOptions& options) {
    const QString file = QFileInfo(path).absoluteFilePath();
    // A reader needs an existing file even when createMissing is set.
    if ((!options.createMissing || options.reader) && !QFileInfo::exists(file))
        return StoreError::withMessage(Kind::NotFound,
                                       QStringLiteral("Nie ma takiego pliku bazy danych."));
    Result<FileState> state = PrepareDatabaseFile(file);
    if (!state)
        return state.error();
    const bool created = state.value() == FileState::Created;

    const QString name = NewConnectionName();
    // The inner block ends the QSqlDatabase handle's life before removeDatabase below, which Qt
    // requires; the outcome is carried out in `ready`.
    Result<void> ready;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        if (!db.isValid()) {
            ready = StoreError::withMessage(
                Kind::Failed,
                QStringLiteral("Brak sterownika SQLite dla Qt (pakiet libqt6sql6-sqlite)."));
        } else {
            db.setDatabaseName(file);
            // Options take effect only when set before open(). A negative timeout becomes 0, so a
            // locked file fails at once.
            db.setConnectOptions(
                QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(0, options.busyTimeoutMs)));
            if (!db.open())
                ready = SqliteDialect().classify(db.lastError());
            else
                ready = SetUp(db, options.reader);
            if (!ready)
                db.close();
        }
    }
    if (!ready) {
        QSqlDatabase::removeDatabase(name);
        if (created) {
            // The empty suffix is the database itself, removed after its side files.
            for (const char* suffix : {"-wal", "-shm", ""})
                QFile::remove(file + QLatin1String(suffix));
        }
        return ready.error();
    }
    // The WAL can hold the same records as the main file, so it gets the same treatment.
    for (const char* suffix : {"", "-wal", "-shm"})
        MakePrivate(file + QLatin1String(suffix));
    // The store reports the path as the caller gave it, not the absolute form used for opening.
    return std::unique_ptr<ExaminationStore>(
        std::make_unique<SqlStore>(name, SqliteDialect(), path));
}

}  // namespace tarvolin::records
