/*
 * Keeps examinations and audit rows in a local SQLite file until the server they are meant for has
 * taken them. open() prepares the file, brings its tables up to date and hands the open connection
 * to the object by name; each method then fetches that connection and runs its own statement. An
 * examination enters through put(), is read back oldest first by next(), and leaves through
 * removeSent() or is marked by refuse(). Scope() narrows the reads to this outbox's destination
 * and to rows not set aside, so one file can hold entries for several servers. readAll() turns
 * rows into entries and sets aside those whose record does not decode.
 */
#include "records/Outbox.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "records/Aggregates.h"
#include "records/Catalogue.h"
#include "records/DatabaseFile.h"
#include "records/Dialect.h"
#include "records/RecordCodec.h"
#include "records/Schema.h"
#include "records/SqlStore.h"
#include "records/Transaction.h"

namespace tarvolin::records {

namespace {

using Kind = StoreError::Kind;

// The outbox file's tables, versioned as the database's are (Schema.h). The columns
// HistorySqlOf filters and orders by sit beside the record itself.
const VersionedTables& OutboxTables() {
    // seq is SQLite's own row number: an insert that leaves it out gets one more than the largest
    // present, which is what gives the queue its order. The columns added later as NOT NULL need
    // their defaults, since SQLite refuses such a column without one and the rows already there
    // must take some value.
    static const std::vector<SchemaStep> steps = {
        {"1.0",
         {
             "CREATE TABLE outbox_version (version INTEGER NOT NULL)",
             "INSERT INTO outbox_version (version) VALUES (0)",
             "CREATE TABLE waiting ("
             " seq INTEGER PRIMARY KEY,"
             " id TEXT NOT NULL UNIQUE,"
             " record BLOB NOT NULL,"
             " examinee_id TEXT,"
             " examinee_code TEXT NOT NULL,"
             " surname TEXT NOT NULL,"
             " given_names TEXT NOT NULL,"
             " station TEXT NOT NULL,"
             " program INTEGER NOT NULL,"
             " finished_ms BIGINT NOT NULL,"
             " finished_date TEXT NOT NULL,"
             " queued_ms BIGINT NOT NULL,"
             " refused TEXT)",
         }},
        // Rows kept no destination and no version before. Their destination is unknown (the
        // location the next start names may be another server), so it stays empty and the
        // first server opened takes them. A program that removed rows by id alone cannot
        // share the file any more.
        {"1.0",
         {
             "ALTER TABLE waiting ADD COLUMN version BIGINT NOT NULL DEFAULT 0",
             "ALTER TABLE waiting ADD COLUMN destination TEXT NOT NULL DEFAULT ''",
             "ALTER TABLE waiting ADD COLUMN unreadable INTEGER NOT NULL DEFAULT 0",
         }},
        {nullptr,
         {
             "ALTER TABLE outbox_version ADD COLUMN current_version INTEGER",
             "ALTER TABLE outbox_version ADD COLUMN compatible_from TEXT",
         }},
        // Audit rows of actions taken while the server was away (a report, an export):
        // they wait beside the examinations and go when the server answers. Older programs
        // never read them, which loses nothing but their sending.
        {nullptr,
         {
             "CREATE TABLE waiting_audit ("
             " seq INTEGER PRIMARY KEY,"
             " destination TEXT NOT NULL,"
             " moment_ms BIGINT NOT NULL,"
             " moment_offset INTEGER NOT NULL,"
             " station TEXT NOT NULL,"
             " examiner TEXT NOT NULL,"
             " action TEXT NOT NULL,"
             " examination_id TEXT NOT NULL,"
             " examinee_id TEXT NOT NULL,"
             " details TEXT NOT NULL)",
         }},
    };
    // This keeps the address of the list above, so both must be static and live equally long.
    static const VersionedTables tables{
        "outbox_version", &steps,
        "Plik badań oczekujących na wysłanie pochodzi z nowszej wersji programu.",
        "Nie został zmieniony."};
    return tables;
}

using W = WaitingColumn;

// What a waiting entry is read back from.
struct EntryRead {
    // Owns the column list; w holds each column's position in it, so values are fetched by column
    // and not by a number counted by hand.
    SelectList list;
    Picked<W> w;
    QString select;  // "SELECT ... FROM waiting x"
};

// Built on first use and shared by all entry reads. ReadEntry() takes its positions from here, so
// a query handed to it must have been prepared from this select and no other.
const EntryRead& EntryColumns() {
    static const EntryRead read = [] {
        EntryRead r;
        // The alias "x" must agree with "waiting x" below and with the "x." that Scope() writes
        // into its conditions.
        r.w = r.list.add("x", kWaiting,
                         {W::Id, W::Record, W::ExamineeCode, W::Surname, W::GivenNames, W::QueuedMs,
                          W::Refused, W::Version});
        r.select = QStringLiteral("SELECT %1 FROM waiting x").arg(r.list.sql());
        return r;
    }();
    return read;
}

// Qt keeps connections in one table for the whole process, and adding a name already there
// replaces the older connection. The counter gives "tarvolin-outbox-0", then "-1" and so on; only
// uniqueness matters, so relaxed ordering is enough.
QString NewConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tarvolin-outbox-%1").arg(counter.fetchAndAddRelaxed(1));
}

StoreError Classify(const QSqlError& error) {
    return SqliteDialect().classify(error);
}

// Reads the row the query stands on. The examination comes from the stored record, the examinee's
// code and names from the columns beside it. Only a record that does not decode makes this fail,
// and readAll() relies on that when it sets the row aside.
Result<WaitingExamination> ReadEntry(const QSqlQuery& q) {
    const Picked<W>& w = EntryColumns().w;
    std::optional<Examination> x = DecodeExamination(q.value(w[W::Record]).toByteArray());
    if (!x)
        return StoreError::withMessage(
            Kind::Corrupt, QStringLiteral("Plik badań oczekujących na wysłanie jest uszkodzony."));
    WaitingExamination entry;
    entry.examination = std::move(*x);
    entry.examineeCode = q.value(w[W::ExamineeCode]).toString();
    entry.surname = q.value(w[W::Surname]).toString();
    entry.givenNames = q.value(w[W::GivenNames]).toString();
    entry.queuedMs = q.value(w[W::QueuedMs]).toLongLong();
    // A NULL comes back as an empty string, so an empty text here means the entry is not refused;
    // put() turns it into NULL again.
    entry.refused = q.value(w[W::Refused]).toString();
    entry.version = q.value(w[W::Version]).toLongLong();
    return entry;
}

// Qt binds a null QString as SQL NULL, which the NOT NULL columns would reject. An empty string is
// stored instead.
QVariant Text(const QString& text) {
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

// synchronous and secure_delete belong to the connection and not to the file, so they are set at
// every opening. With secure_delete SQLite overwrites deleted content with zeros, so that a
// removed examination does not linger in the file's free space. WAL lets others read while one
// connection writes.
Result<void> SetUp(QSqlDatabase& db) {
    QSqlQuery q(db);
    for (const char* pragma :
         {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA secure_delete = ON"}) {
        if (!q.exec(QString::fromLatin1(pragma)))
            return Classify(q.lastError());
    }
    q.finish();
    return Migrate(db, SqliteDialect(), OutboxTables());
}

// Only the rows meant for `destination` (or for none: an old outbox's) that decode.
void Scope(QString& where, QVariantList& values, const QString& destination) {
    where += where.isEmpty() ? QLatin1String(" WHERE ") : QLatin1String(" AND ");
    where += QLatin1String("x.unreadable = 0 AND (x.destination = ? OR x.destination = '')");
    // The placeholder was added at the end of the condition, so its value goes at the end of the
    // list. Call Scope() after the other conditions and bind later parameters, such as LIMIT,
    // after these values.
    values << destination;
}

}  // namespace

// Builds the row a history list shows from the entry alone, with no query, and marks it as
// waiting.
HistoryRow WaitingExamination::historyRow() const {
    const Examination& x = examination;
    HistoryRow r;
    r.id = x.id;
    r.finished = x.finished;
    r.examineeId = x.examineeId;
    // An examination tied to no examinee leaves code and names unset, whatever the entry carries
    // in them.
    if (!x.examineeId.isEmpty()) {
        r.examineeCode = examineeCode;
        r.surname = surname;
        r.givenNames = givenNames;
    }
    r.station = x.station;
    r.program = x.program;
    r.layout = x.layout;
    if (x.summary)
        r.summary = x.summary->values;
    r.hasDetails = x.details.has_value();
    // Needs both the summary and the details: with either missing there is nothing to compare and
    // the flag is false.
    r.talliesDisagree =
        x.summary && x.details && TalliesDisagree(x.summary->values, x.details->results);
    r.attribution = x.attribution;
    r.waiting = true;
    return r;
}

// Takes over a connection that open() has already opened and set up under this name. The
// destructor closes it.
Outbox::Outbox(QString connectionName, QString destination, const QString& lockPath)
    : connectionName_(std::move(connectionName)),
      destination_(std::move(destination)),
      sending_(lockPath) {}

Outbox::~Outbox() {
    {
        // The inner block matters: Qt wants no QSqlDatabase handle alive when a connection is
        // removed, so this one must be gone before removeDatabase(). The false keeps Qt from
        // opening a closed connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

// Gives a new handle to the same connection, without opening it if it is closed. Qt ties a
// connection to the thread that created it, so the outbox is to be used in the thread that opened
// it.
QSqlDatabase Outbox::db() const {
    return QSqlDatabase::database(connectionName_, false);
}

// Either returns a ready outbox or leaves no connection behind. The result of the setup is carried
// out of the inner block in `ready`, because the handle has to be destroyed before the connection
// can be removed.
Result<std::unique_ptr<Outbox>> Outbox::open(const QString& path, int busyTimeoutMs,
                                             const QString& destination) {
    // Made absolute so that the side files and the lock file named from it stay the same if the
    // working directory changes.
    const QString file = QFileInfo(path).absoluteFilePath();
    Result<FileState> state = PrepareDatabaseFile(file);
    if (!state)
        return state.error();
    const QString name = NewConnectionName();
    Result<void> ready;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // An invalid handle means Qt could not load the SQLite driver; the message names the
        // package that brings it.
        if (!db.isValid()) {
            ready = StoreError::withMessage(
                Kind::Failed,
                QStringLiteral("Brak sterownika SQLite dla Qt (pakiet libqt6sql6-sqlite)."));
        } else {
            db.setDatabaseName(file);
            // The time in milliseconds SQLite waits for a lock held by another connection. A
            // negative value becomes 0, which means fail at once: -5 gives 0, 5000 stays 5000.
            db.setConnectOptions(
                QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(std::max(0, busyTimeoutMs)));
            ready = db.open() ? SetUp(db) : Result<void>(Classify(db.lastError()));
            if (!ready)
                db.close();
        }
    }
    if (!ready) {
        QSqlDatabase::removeDatabase(name);
        // Only a file created by this very call is deleted after a failure. One that was there
        // before may hold examinations still waiting, so it stays.
        if (state.value() == FileState::Created) {
            for (const char* suffix : {"-wal", "-shm", ""})
                QFile::remove(file + QLatin1String(suffix));
        }
        return ready.error();
    }
    // The -wal and -shm files belong to the same data, recent rows often being in the -wal file
    // alone, so they are treated as the main file is.
    for (const char* suffix : {"", "-wal", "-shm"})
        MakePrivate(file + QLatin1String(suffix));
    // The lock's path follows from the outbox file's, so everyone who opens the same file competes
    // for the same lock.
    return std::unique_ptr<Outbox>(new Outbox(name, destination, file + QLatin1String(".lock")));
}

// Queues an examination, or replaces the one waiting under the same id. The columns beside the
// record are filled from the same examination, so that filters and the decoded entry agree.
Result<void> Outbox::put(const WaitingExamination& entry) {
    const Examination& x = entry.examination;
    QSqlDatabase database = db();
    QSqlQuery q(database);
    // A new version keeps its place in the queue (queued_ms and seq stay).
    static const QString upsert = UpsertSql(kWaiting, W::Id, {W::Seq}, {W::QueuedMs});
    q.prepare(upsert);
    RowValues<W> v;
    v[W::Id] = x.id;
    v[W::Record] = EncodeExamination(x);
    v[W::ExamineeId] =
        x.examineeId.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(x.examineeId);
    v[W::ExamineeCode] = Text(entry.examineeCode);
    v[W::Surname] = Text(entry.surname);
    v[W::GivenNames] = Text(entry.givenNames);
    v[W::Station] = Text(x.station);
    v[W::Program] = x.program;
    v[W::FinishedMs] = x.finished.utcMs;
    // ISO dates sort as text in the order of days, so they can be compared in SQL as they are.
    // This is the local day of the examination; finished_ms holds the moment itself.
    v[W::FinishedDate] = x.finished.localDate().toString(Qt::ISODate);
    // Zero means the caller gives no time, and the present moment is taken.
    v[W::QueuedMs] = entry.queuedMs != 0 ? entry.queuedMs : QDateTime::currentMSecsSinceEpoch();
    // NULL, not an empty string, is what next() looks for in an entry free to be sent.
    v[W::Refused] = entry.refused.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                            : QVariant(entry.refused);
    // Any value other than the one a sender read will do; a random one is never reused
    // after the row was removed and queued again.
    v[W::Version] = qint64(QRandomGenerator::global()->generate64() >> 1);
    v[W::Destination] = Text(destination_);
    // The record is written afresh, so an earlier failure to decode no longer counts against the
    // row.
    v[W::Unreadable] = 0;
    // seq is left out here just as in the upsert's text, so that SQLite assigns it. The two lists
    // must agree, or the values would shift against their placeholders.
    BindRow(q, kWaiting, v, {W::Seq}, [](const QVariant& value) { return value; });
    // One statement: SQLite makes it durable (synchronous=FULL) before it returns.
    if (!q.exec())
        return Classify(q.lastError());
    return {};
}

// Expects a query already executed over EntryColumns(). Spoiled rows are left out of the result
// and do not make it fail, so it may hold fewer entries than the query had rows.
Result<QList<WaitingExamination>> Outbox::readAll(QSqlQuery& q) {
    QList<WaitingExamination> entries;
    QStringList spoiled;
    while (q.next()) {
        Result<WaitingExamination> entry = ReadEntry(q);
        if (entry)
            entries << std::move(entry).value();
        else
            spoiled << q.value(EntryColumns().w[W::Id]).toString();
    }
    // next() returns false at the end of the rows and on an error alike; only lastError() tells
    // them apart.
    if (q.lastError().isValid())
        return Classify(q.lastError());
    // The select is released before setAside() writes to the same table over the same connection.
    q.finish();
    // One row that no longer decodes must not hold back the others.
    for (const QString& id : spoiled)
        setAside(id);
    return entries;
}

// The row is kept, not deleted: Scope() passes over it from now on and counts() reports it apart.
void Outbox::setAside(const QString& id) {
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.prepare(QStringLiteral("UPDATE waiting SET unreadable = 1 WHERE id = ?"));
    q.addBindValue(id);
    (void)q.exec();  // tried again the next time it is read
}

// Finds refused entries too. An empty optional means no such entry for this destination, or one
// that does not decode; an error means the query itself failed.
Result<std::optional<WaitingExamination>> Outbox::find(const QString& id) {
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.setForwardOnly(true);
    QString where = QStringLiteral(" WHERE x.id = ?");
    QVariantList values{id};
    Scope(where, values, destination_);
    q.prepare(EntryColumns().select + where);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return Classify(q.lastError());
    Result<QList<WaitingExamination>> entries = readAll(q);
    if (!entries)
        return entries.error();
    if (entries.value().isEmpty())
        return std::optional<WaitingExamination>();
    return std::optional<WaitingExamination>(entries.value().takeFirst());
}

// The oldest entries not refused, in queue order. Rows that fail to decode use up part of the
// limit: with a limit of 10 and 2 spoiled rows among the first 10, 8 entries return. The two are
// then marked, so the following call reaches further. A short list therefore does not prove that
// the queue is at its end.
Result<QList<WaitingExamination>> Outbox::next(int limit) {
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.setForwardOnly(true);
    QString where = QStringLiteral(" WHERE x.refused IS NULL");
    QVariantList values;
    Scope(where, values, destination_);
    q.prepare(EntryColumns().select + where + QLatin1String(" ORDER BY x.seq LIMIT ?"));
    for (const QVariant& v : values)
        q.addBindValue(v);
    // At least 1, since SQLite takes a negative LIMIT as no limit at all.
    q.addBindValue(std::max(1, limit));
    if (!q.exec())
        return Classify(q.lastError());
    return readAll(q);
}

// Deletes whatever version is waiting, for whichever destination. After a sending use
// removeSent(), which spares a newer version. An id that is not there is no error.
Result<void> Outbox::remove(const QString& id) {
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.prepare(QStringLiteral("DELETE FROM waiting WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec())
        return Classify(q.lastError());
    return {};
}

// Blanks the columns beside the record and keeps the row, which still waits to be sent. They are
// NOT NULL, hence empty strings. Rows meant for another server are left as they are.
Result<void> Outbox::forgetExaminee(const QString& examineeId) {
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.prepare(
        QStringLiteral("UPDATE waiting SET examinee_code = '', surname = '', given_names = ''"
                       " WHERE examinee_id = ? AND (destination = ? OR destination = '')"));
    q.addBindValue(examineeId);
    q.addBindValue(destination_);
    if (!q.exec())
        return Classify(q.lastError());
    return {};
}

// Deletes the entry only if it is still the one that was sent. If the sender read version 5 and
// put() has since stored version 9, nothing matches, the newer examination stays and is sent in
// its turn. That case returns success as well.
Result<void> Outbox::removeSent(const QString& id, qint64 version) {
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.prepare(QStringLiteral("DELETE FROM waiting WHERE id = ? AND version = ?"));
    q.addBindValue(id);
    q.addBindValue(version);
    if (!q.exec())
        return Classify(q.lastError());
    return {};
}

// Sending takes several calls, and next() and removeSent() do not check the lock, so a sender must
// ask here first and hold back on false.
bool Outbox::claimSending() {
    return sending_.tryLock();
}

// Keeps the entry but takes it out of next() until clearRefusals() or a new put().
Result<void> Outbox::refuse(const QString& id, const QString& message) {
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.prepare(QStringLiteral("UPDATE waiting SET refused = ? WHERE id = ?"));
    // An empty message would be read back as "not refused" by ReadEntry() while next() still
    // skipped the row; the question mark keeps the two in agreement.
    q.addBindValue(message.isEmpty() ? QStringLiteral("?") : message);
    q.addBindValue(id);
    if (!q.exec())
        return Classify(q.lastError());
    return {};
}

// Works on the whole file, for all destinations. The entries keep their seq and so return to their
// old places in the queue.
Result<void> Outbox::clearRefusals() {
    QSqlDatabase database = db();
    QSqlQuery q(database);
    if (!q.exec(QStringLiteral("UPDATE waiting SET refused = NULL WHERE refused IS NOT NULL")))
        return Classify(q.lastError());
    return {};
}

// Sorts the rows into three heaps: set aside, waiting for this server, and waiting for others.
// With 3 rows of our own (1 refused), 2 without a destination, 4 for another server and 1
// unreadable, it gives waiting 5, refused 1, elsewhere 4 and set aside 1. Refused entries are part
// of those waiting.
Result<Outbox::Counts> Outbox::counts() {
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.setForwardOnly(true);
    SelectList list;
    const int destination = list.addExpression(QStringLiteral("destination"));
    const int unreadable = list.addExpression(QStringLiteral("unreadable"));
    const int waiting = list.addExpression(QStringLiteral("COUNT(*)"));
    // COUNT of a column skips NULLs, so this counts just the refused rows of each group.
    const int refused = list.addExpression(QStringLiteral("COUNT(refused)"));
    if (!q.exec(QStringLiteral("SELECT %1 FROM waiting GROUP BY destination, unreadable"
                               " ORDER BY destination")
                    .arg(list.sql())))
        return Classify(q.lastError());
    Counts counts;
    while (q.next()) {
        const QString to = q.value(destination).toString();
        const int n = q.value(waiting).toInt();
        // Tested first, so an unreadable row counts as set aside whatever its destination.
        if (q.value(unreadable).toInt() != 0) {
            counts.setAside += n;
        } else if (to.isEmpty() || to == destination_) {
            counts.waiting += n;
            counts.refused += q.value(refused).toInt();
        } else {
            counts.elsewhere += n;
            if (!counts.elsewhereTo.contains(to))
                counts.elsewhereTo << to;
        }
    }
    if (q.lastError().isValid())
        return Classify(q.lastError());
    return counts;
}

// Uses the same filter and scope as forEach(), so the total fits its pages as long as no row there
// turns out not to decode.
Result<qint64> Outbox::count(const HistoryFilter& filter) {
    HistorySql sql = HistorySqlOf(filter);
    Scope(sql.where, sql.values, destination_);
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.setForwardOnly(true);
    SelectList list;
    const int count = list.addExpression(QStringLiteral("COUNT(*)"));
    q.prepare(QStringLiteral("SELECT %1 FROM waiting x").arg(list.sql()) + sql.where);
    for (const QVariant& v : sql.values)
        q.addBindValue(v);
    // COUNT(*) without grouping yields exactly one row, so a missing row can only come from an
    // error.
    if (!q.exec() || !q.next())
        return Classify(q.lastError());
    return q.value(count).toLongLong();
}

// Visits one page in the filter's order: offset 40 and limit 20 give the 41st to the 60th row. The
// page is held in memory whole, so a negative limit loads all matching entries at once. When the
// visitor returns false the rest is skipped and the result is still success.
Result<void> Outbox::forEach(const HistoryFilter& filter, qint64 offset, qint64 limit,
                             const std::function<bool(const WaitingExamination&)>& visit) {
    HistorySql sql = HistorySqlOf(filter);
    Scope(sql.where, sql.values, destination_);
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.setForwardOnly(true);
    q.prepare(EntryColumns().select + sql.where + sql.order + QLatin1String(" LIMIT ? OFFSET ?"));
    for (const QVariant& v : sql.values)
        q.addBindValue(v);
    // A negative limit means no limit, which SQLite writes as -1.
    q.addBindValue(limit < 0 ? qint64(-1) : limit);
    q.addBindValue(std::max<qint64>(0, offset));
    if (!q.exec())
        return Classify(q.lastError());
    // Read first, visit after: a visitor may use the outbox.
    Result<QList<WaitingExamination>> entries = readAll(q);
    if (!entries)
        return entries.error();
    for (const WaitingExamination& entry : entries.value()) {
        if (!visit(entry))
            break;
    }
    return {};
}

Result<QStringList> Outbox::stations() {
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.setForwardOnly(true);
    SelectList list;
    const Picked<W> w = list.add("x", kWaiting, {W::Station});
    // Left empty on purpose: Scope() then begins the WHERE itself.
    QString where;
    QVariantList values;
    Scope(where, values, destination_);
    q.prepare(QStringLiteral("SELECT DISTINCT %1 FROM waiting x").arg(list.sql()) + where +
              QLatin1String(" ORDER BY 1"));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return Classify(q.lastError());
    QStringList names;
    while (q.next())
        names << q.value(w[W::Station]).toString();
    return names;
}

// Refused entries are included, and the order is not fixed. The records are not decoded here, so
// an id may belong to a row that a later read sets aside.
Result<QStringList> Outbox::ids() {
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.setForwardOnly(true);
    SelectList list;
    const Picked<W> w = list.add("x", kWaiting, {W::Id});
    QString where;
    QVariantList values;
    Scope(where, values, destination_);
    q.prepare(QStringLiteral("SELECT %1 FROM waiting x").arg(list.sql()) + where);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        return Classify(q.lastError());
    QStringList found;
    while (q.next())
        found << q.value(w[W::Id]).toString();
    if (q.lastError().isValid())
        return Classify(q.lastError());
    return found;
}

// ---- audit rows

Result<void> Outbox::putAudit(const AuditRow& row) {
    // A plain insert: the same row given twice waits twice. The time zone offset is kept beside
    // the UTC time so that the local time can be restored.
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.prepare(
        QStringLiteral("INSERT INTO waiting_audit (destination, moment_ms, moment_offset,"
                       " station, examiner, action, examination_id, examinee_id, details)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The values follow the order of the columns named in the statement.
    for (const QVariant& v :
         {QVariant(Text(destination_)), QVariant(row.moment.utcMs),
          QVariant(row.moment.offsetMinutes), Text(row.station), Text(row.examiner),
          Text(row.action), Text(row.examinationId), Text(row.examineeId), Text(row.details)})
        q.addBindValue(v);
    if (!q.exec())
        return Classify(q.lastError());
    return {};
}

// Asks for this destination alone, with no exception for an empty one as in Scope(): audit rows
// have carried a destination since their table was made.
Result<QList<WaitingAudit>> Outbox::nextAudit(int limit) {
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.setForwardOnly(true);
    q.prepare(
        QStringLiteral("SELECT seq, moment_ms, moment_offset, station, examiner, action,"
                       " examination_id, examinee_id, details FROM waiting_audit"
                       " WHERE destination = ? ORDER BY seq LIMIT ?"));
    q.addBindValue(destination_);
    q.addBindValue(std::max(1, limit));
    if (!q.exec())
        return Classify(q.lastError());
    QList<WaitingAudit> rows;
    while (q.next()) {
        WaitingAudit w;
        // The positions are those of the SELECT above; a change to one needs the same change to
        // the other. The seq is what removeAudit() later takes.
        w.seq = q.value(0).toLongLong();
        w.row.moment = {q.value(1).toLongLong(), q.value(2).toInt()};
        w.row.station = q.value(3).toString();
        w.row.examiner = q.value(4).toString();
        w.row.action = q.value(5).toString();
        w.row.examinationId = q.value(6).toString();
        w.row.examineeId = q.value(7).toString();
        w.row.details = q.value(8).toString();
        rows << w;
    }
    if (q.lastError().isValid())
        return Classify(q.lastError());
    return rows;
}

// The seq alone is enough here, without a version, because no method updates an audit row once it
// is stored.
Result<void> Outbox::removeAudit(qint64 seq) {
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.prepare(QStringLiteral("DELETE FROM waiting_audit WHERE seq = ?"));
    q.addBindValue(seq);
    if (!q.exec())
        return Classify(q.lastError());
    return {};
}

// Counts the rows nextAudit() would give without a limit.
Result<int> Outbox::auditWaiting() {
    QSqlDatabase database = db();
    QSqlQuery q(database);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM waiting_audit WHERE destination = ?"));
    q.addBindValue(destination_);
    if (!q.exec() || !q.next())
        return Classify(q.lastError());
    return q.value(0).toInt();
}

}  // namespace tarvolin::records
