/*
 * Builds the records files the benchmarks read and keeps them under names that carry the schema
 * version, generator number and size. GeneratedDatabase lets the store create the schema and save
 * the examinees, closes it, then loads the examinations in bulk through a raw SQLite connection
 * and a RawWriter, all under a .partial name until the file is finished. BenchExaminee and
 * BenchExamination derive their records from a running number, so the two passes have to meet on
 * the examinee ids.
 */
#include "bench/BenchDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "records/Aggregates.h"
#include "records/Schema.h"
#include "tests/records/Samples.h"

namespace tarvolin::bench {

using namespace tarvolin::records;

namespace {

constexpr int kGenerator = 3;  // a new number when what is generated changes

}  // namespace

// SQLITE_ROW and SQLITE_DONE count as success, so one check serves sqlite3_step as well as open,
// prepare and exec. The message is read from db, which must be the connection that made the
// failing call.
void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "bench: %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void Exec(sqlite3* db, const char* sql) {
    Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

// Both inserts are prepared once and reused by every write, so the tables must exist by now. The
// connection is borrowed: the caller closes it, after this object is gone.
RawWriter::RawWriter(sqlite3* db) : db_(db) {
    Check(sqlite3_prepare_v2(
              db_,
              "INSERT INTO examination (id, examinee_id, station, examiner, port, program,"
              " layout, started_ms, started_offset, finished_ms, finished_offset,"
              " finished_date, has_summary, mean_time, shortest_time, longest_time, correct,"
              " no_reaction, no_reaction_correct, wrong_button, should_not_react,"
              " between_stimuli, summary_frame, has_details, duration, details_frame,"
              " stimulus_count, median_time, error_count, tallies_disagree, attribution)"
              " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
              " 1, ?, ?, ?, ?, ?, 0, 0)",
              -1, &examination_, nullptr),
          db_, "prepare examination");
    Check(sqlite3_prepare_v2(db_,
                             "INSERT INTO stimulus (examination_seq, position, seconds,"
                             " hundredths, kinds, reaction) VALUES (?, ?, ?, ?, ?, ?)",
                             -1, &stimulus_, nullptr),
          db_, "prepare stimulus");
}
RawWriter::~RawWriter() {
    sqlite3_finalize(examination_);
    sqlite3_finalize(stimulus_);
}

// Needs an examination with both summary and details: both are dereferenced, and the SQL sets
// has_summary and has_details to 1. No transaction is opened here; grouping the writes is up to
// the caller.
void RawWriter::write(const Examination& x) {
    const QByteArray id = x.id.toUtf8();
    const QByteArray examinee = x.examineeId.toUtf8();
    const QByteArray station = x.station.toUtf8();
    const QByteArray examiner = x.examiner.toUtf8();
    const QByteArray port = x.port.toUtf8();
    const QByteArray date = x.finished.localDate().toString(Qt::ISODate).toUtf8();
    const protocol::SummaryResults& s = x.summary->values;
    const protocol::ResultDetails& r = x.details->results;
    sqlite3_stmt* e = examination_;
    int i = 0;
    // These helpers number the parameters in the order they are called, so the calls must follow
    // the column list, passing over the columns given as literals: mean_time is the 14th column
    // but parameter 13. SQLITE_STATIC makes no copy, so the byte arrays have to live until
    // sqlite3_step.
    auto text = [&](const QByteArray& t) {
        sqlite3_bind_text(e, ++i, t.constData(), int(t.size()), SQLITE_STATIC);
    };
    auto integer = [&](qint64 v) { sqlite3_bind_int64(e, ++i, v); };
    auto blob = [&](const QByteArray& b) {
        sqlite3_bind_blob(e, ++i, b.constData(), int(b.size()), SQLITE_STATIC);
    };
    text(id);
    if (examinee.isEmpty())
        sqlite3_bind_null(e, ++i);
    else
        text(examinee);
    text(station);
    text(examiner);
    text(port);
    integer(x.program);
    integer(x.layout);
    integer(x.started.utcMs);
    integer(x.started.offsetMinutes);
    integer(x.finished.utcMs);
    integer(x.finished.offsetMinutes);
    text(date);
    for (std::uint8_t v :
         {s.Srednia, s.Min, s.Max, s.POP, s.BrakRN, s.BrakRP, s.Niewlp, s.NienalR, s.ReakPom})
        integer(v);
    blob(x.summary->frame);
    integer(r.Duration);
    blob(x.details->frame);
    integer(qint64(r.Count()));
    // An examination without a median is stored with 0.
    integer(MedianReactionTime(r).value_or(0));
    integer(ErrorCount(r));
    Check(sqlite3_step(e), db_, "insert examination");
    sqlite3_reset(e);
    // The stimulus rows refer to their examination by this rowid, read before their own inserts
    // can change it.
    const sqlite3_int64 seq = sqlite3_last_insert_rowid(db_);
    for (std::size_t k = 0; k < r.Count(); ++k) {
        sqlite3_bind_int64(stimulus_, 1, seq);
        sqlite3_bind_int(stimulus_, 2, int(k));
        sqlite3_bind_int(stimulus_, 3, r.Entries[k].Seconds);
        sqlite3_bind_int(stimulus_, 4, r.Entries[k].Hundredths);
        sqlite3_bind_int(stimulus_, 5, r.Entries[k].Kinds);
        sqlite3_bind_int(stimulus_, 6, r.Reactions[k]);
        Check(sqlite3_step(stimulus_), db_, "insert stimulus");
        sqlite3_reset(stimulus_);
    }
}

sqlite3* OpenRaw(const QString& path) {
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error, so the schema has to be made first.
    // The caller owns the connection.
    Check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
          db, "open");
    return db;
}

void CreateSchema(const QString& path) {
    Result<std::unique_ptr<ExaminationStore>> store = OpenStore(path);
    if (!store) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(store.error().message));
        std::exit(1);
    }
}

Examinee BenchExaminee(int n) {
    Examinee e = samples::MakeExaminee(n, QStringLiteral("KR/%1").arg(n, 5, 10, QLatin1Char('0')),
                                       QStringLiteral("Nazwisko%1").arg(n), QStringLiteral("Imię"));
    e.sex = n % 2 ? Sex::Female : Sex::Male;
    // Days stop at 28 so that the date exists in every month. Examinee 100 gets 1995-05-17: 1950 +
    // 45, 1 + 4, 1 + 16.
    e.birthDate = QDate(1950 + n % 55, 1 + n % 12, 1 + n % 28);
    return e;
}

Examination BenchExamination(int n) {
    Examination x = samples::MakeExamination(n, true, kStimuli);
    // Examinations 3, 5003 and 10003 all belong to examinee 3. As 5,000 is a multiple of 4, they
    // also share a station, number 4 (3 % 4 + 1).
    x.examineeId = samples::IdFor("examinee", n % kExaminees);
    x.station = QStringLiteral("Stanowisko %1").arg(n % kStations + 1);
    return x;
}

QString DataFolder() {
    const QString folder =
        qEnvironmentVariable("TARVOLIN_BENCH_DATA", QStringLiteral(TARVOLIN_BENCH_DATA));
    QDir().mkpath(folder);
    return folder;
}

std::unique_ptr<QTemporaryDir> Scratch() {
    // The folder and its contents are deleted with the returned object, so it must outlive any use
    // of the files.
    auto dir = std::make_unique<QTemporaryDir>(DataFolder() + QStringLiteral("/scratch-XXXXXX"));
    if (!dir->isValid()) {
        std::fprintf(stderr, "bench: no scratch folder in %s\n", qPrintable(DataFolder()));
        std::exit(1);
    }
    return dir;
}

QString GeneratedDatabase(int examinations) {
    static std::map<int, QString> made;
    if (const auto found = made.find(examinations); found != made.end())
        return found->second;
    const QString folder = DataFolder();
    // A new schema version, kGenerator or size gives a new name, so an older file is not picked
    // up: 1,000 examinations end in .3-1000x100.db.
    const QString path = QDir(folder).filePath(QStringLiteral("history-v%1.%2-%3x%4.db")
                                                   .arg(kSchemaVersion)
                                                   .arg(kGenerator)
                                                   .arg(examinations)
                                                   .arg(kStimuli));
    made[examinations] = path;
    if (QFileInfo::exists(path))
        return path;
    std::fprintf(stderr, "bench: generating %s (once)...\n", qPrintable(path));
    // The final name is given only after the last step, which is why existence alone is enough
    // above. Leftovers of an interrupted run go first, with their WAL and shared-memory files.
    const QString partial = path + QStringLiteral(".partial");
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(partial + QLatin1String(suffix));
    CreateSchema(partial);
    {
        // The block closes the store before the raw connection opens, because leaving WAL mode
        // needs the file to itself.
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(partial);
        for (int n = 0; n < kExaminees; ++n)
            (void)store.value()->saveExaminee(BenchExaminee(n));
    }
    sqlite3* db = OpenRaw(partial);
    // With a rollback journal, the one huge transaction goes into the database file directly
    // instead of through a WAL and a checkpoint.
    Exec(db, "PRAGMA journal_mode = DELETE");
    Exec(db, "PRAGMA synchronous = OFF");
    Exec(db, "BEGIN");
    {
        // The writer's statements must be finalized before sqlite3_close, which otherwise refuses
        // to close.
        RawWriter writer(db);
        for (int n = 0; n < examinations; ++n)
            writer.write(BenchExamination(n));
    }
    Exec(db, "COMMIT");
    // WAL mode is kept in the file and cannot be entered inside a transaction, hence after COMMIT.
    // Closing the last connection folds the WAL in, leaving one file to rename.
    Exec(db, "PRAGMA journal_mode = WAL");
    sqlite3_close(db);
    QFile::rename(partial, path);
    return path;
}

QString LargeDatabase() {
    return GeneratedDatabase(kExaminations);
}

std::unique_ptr<ExaminationStore> OpenOrDie(const QString& path) {
    Result<std::unique_ptr<ExaminationStore>> store = OpenStore(path);
    if (!store) {
        std::fprintf(stderr, "bench: %s\n", qPrintable(store.error().message));
        std::exit(1);
    }
    return std::move(store).value();
}

}  // namespace tarvolin::bench
