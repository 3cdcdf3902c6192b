// The store's figures (Google Benchmark), each beside what it is measured against:
//   SaveBesideFloor    one save of an examination with 100 stimuli, median and p99, each
//                      save followed by the same rows inserted with SQLite's C API in one
//                      transaction under the same PRAGMAs (the floor), so both see the
//                      same disk at the same moment
//   HistoryFirstPage   the history window's first answer over 100,000 examinations with
//                      100 stimuli each: the count and the first page of 100 rows
//   HistoryOfExaminee  the same for one examinee's examinations
//   ReferenceGroup     a value's rank among one program's examinations (one count query),
//                      and narrowed to one sex and an age band
//   DatabaseSize       bytes per examination, in the 100,000 file and in a file filled
//                      by the store as the window does (summary first, then the details)
// The 100,000-examination file is generated once (a few minutes) and kept in
// TARVOLIN_BENCH_DATA (the build folder) for later runs.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "records/Aggregates.h"
#include "records/ExaminationStore.h"
#include "records/Schema.h"
#include "tests/records/Samples.h"

using namespace tarvolin;
using namespace tarvolin::records;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kExaminations = 100'000;
constexpr int kStimuli = 100;
constexpr int kExaminees = 5'000;  // twenty examinations each
constexpr int kStations = 4;
constexpr int kGenerator = 3;  // a new number when what is generated changes

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "records_bench: %s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

void Exec(sqlite3* db, const char* sql) {
    Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

// The rows of one examination, written with the C API: the floor a save is measured
// against, and the generator of the large file.
class RawWriter {
public:
    explicit RawWriter(sqlite3* db) : db_(db) {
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
    ~RawWriter() {
        sqlite3_finalize(examination_);
        sqlite3_finalize(stimulus_);
    }

    void write(const Examination& x) {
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
        integer(MedianReactionTime(r).value_or(0));
        integer(ErrorCount(r));
        Check(sqlite3_step(e), db_, "insert examination");
        sqlite3_reset(e);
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

private:
    sqlite3* db_;
    sqlite3_stmt* examination_ = nullptr;
    sqlite3_stmt* stimulus_ = nullptr;
};

sqlite3* OpenRaw(const QString& path) {
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
          db, "open");
    return db;
}

// A file with the store's schema, made by the store itself.
void CreateSchema(const QString& path) {
    Result<std::unique_ptr<ExaminationStore>> store = OpenStore(path);
    if (!store) {
        std::fprintf(stderr, "records_bench: %s\n", qPrintable(store.error().message));
        std::exit(1);
    }
}

Examinee BenchExaminee(int n) {
    Examinee e = samples::MakeExaminee(n, QStringLiteral("KR/%1").arg(n, 5, 10, QLatin1Char('0')),
                                       QStringLiteral("Nazwisko%1").arg(n), QStringLiteral("Imię"));
    e.sex = n % 2 ? Sex::Female : Sex::Male;
    e.birthDate = QDate(1950 + n % 55, 1 + n % 12, 1 + n % 28);
    return e;
}

Examination BenchExamination(int n) {
    Examination x = samples::MakeExamination(n, true, kStimuli);
    x.examineeId = samples::IdFor("examinee", n % kExaminees);
    x.station = QStringLiteral("Stanowisko %1").arg(n % kStations + 1);
    return x;
}

// The build folder's bench-data, or the folder named by TARVOLIN_BENCH_DATA.
QString DataFolder() {
    const QString folder =
        qEnvironmentVariable("TARVOLIN_BENCH_DATA", QStringLiteral(TARVOLIN_BENCH_DATA));
    QDir().mkpath(folder);
    return folder;
}

// A private scratch folder in the data folder, on the same disk as the large file.
std::unique_ptr<QTemporaryDir> Scratch() {
    auto dir = std::make_unique<QTemporaryDir>(DataFolder() + QStringLiteral("/scratch-XXXXXX"));
    if (!dir->isValid()) {
        std::fprintf(stderr, "records_bench: no scratch folder in %s\n", qPrintable(DataFolder()));
        std::exit(1);
    }
    return dir;
}

// The 100,000-examination file, generated once into the build folder.
QString LargeDatabase() {
    static QString path;
    if (!path.isEmpty())
        return path;
    const QString folder = DataFolder();
    path = QDir(folder).filePath(QStringLiteral("history-v%1.%2-%3x%4.db")
                                     .arg(kSchemaVersion)
                                     .arg(kGenerator)
                                     .arg(kExaminations)
                                     .arg(kStimuli));
    if (QFileInfo::exists(path))
        return path;
    std::fprintf(stderr, "records_bench: generating %s (once)...\n", qPrintable(path));
    const QString partial = path + QStringLiteral(".partial");
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(partial + QLatin1String(suffix));
    CreateSchema(partial);
    {
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(partial);
        for (int n = 0; n < kExaminees; ++n)
            (void)store.value()->saveExaminee(BenchExaminee(n));
    }
    sqlite3* db = OpenRaw(partial);
    Exec(db, "PRAGMA journal_mode = DELETE");
    Exec(db, "PRAGMA synchronous = OFF");
    Exec(db, "BEGIN");
    {
        RawWriter writer(db);
        for (int n = 0; n < kExaminations; ++n)
            writer.write(BenchExamination(n));
    }
    Exec(db, "COMMIT");
    Exec(db, "PRAGMA journal_mode = WAL");
    sqlite3_close(db);
    QFile::rename(partial, path);
    return path;
}

std::unique_ptr<ExaminationStore> OpenOrDie(const QString& path) {
    Result<std::unique_ptr<ExaminationStore>> store = OpenStore(path);
    if (!store) {
        std::fprintf(stderr, "records_bench: %s\n", qPrintable(store.error().message));
        std::exit(1);
    }
    return std::move(store).value();
}

void SaveBesideFloor(benchmark::State& state) {
    const std::unique_ptr<QTemporaryDir> dir = Scratch();
    const QString storePath = dir->filePath(QStringLiteral("store.db"));
    const QString floorPath = dir->filePath(QStringLiteral("floor.db"));
    CreateSchema(floorPath);
    std::unique_ptr<ExaminationStore> store = OpenOrDie(storePath);
    (void)store->saveExaminee(BenchExaminee(0));
    sqlite3* floor = OpenRaw(floorPath);
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL",
                               "PRAGMA foreign_keys = ON", "PRAGMA busy_timeout = 5000"})
        Exec(floor, pragma);
    {
        Result<std::unique_ptr<ExaminationStore>> s = OpenStore(floorPath);
        (void)s.value()->saveExaminee(BenchExaminee(0));
    }
    RawWriter writer(floor);
    std::vector<double> saves;
    std::vector<double> floors;
    int n = 0;
    for (auto _ : state) {
        Examination x = samples::MakeExamination(n++, true, kStimuli);
        x.examineeId = samples::IdFor("examinee", 0);
        const auto t0 = Clock::now();
        if (!store->saveExamination(x))
            state.SkipWithError("save failed");
        const auto t1 = Clock::now();
        Exec(floor, "BEGIN IMMEDIATE");
        writer.write(x);
        Exec(floor, "COMMIT");
        const auto t2 = Clock::now();
        saves.push_back(Micros(t1 - t0));
        floors.push_back(Micros(t2 - t1));
    }
    sqlite3_close(floor);
    const double median = Percentile(saves, 0.5);
    const double floorMedian = Percentile(floors, 0.5);
    state.counters["save_median_us"] = median;
    state.counters["save_p99_us"] = Percentile(saves, 0.99);
    state.counters["floor_median_us"] = floorMedian;
    state.counters["floor_p99_us"] = Percentile(floors, 0.99);
    state.counters["ratio"] = median / floorMedian;
}

void History(benchmark::State& state, const HistoryFilter& filter) {
    static std::unique_ptr<ExaminationStore> store;
    if (!store)
        store = OpenOrDie(LargeDatabase());
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Result<qint64> count = store->countHistory(filter);
        Result<QList<HistoryRow>> page = store->historyPage(filter, 0, 100);
        times.push_back(Micros(Clock::now() - t0));
        if (!count || !page)
            state.SkipWithError("query failed");
        benchmark::DoNotOptimize(page);
    }
    state.counters["median_ms"] = Percentile(times, 0.5) / 1000;
    state.counters["p99_ms"] = Percentile(times, 0.99) / 1000;
}

void HistoryFirstPage(benchmark::State& state) {
    History(state, {});
}

void HistoryOfExaminee(benchmark::State& state) {
    History(state, {.examineeId = samples::IdFor("examinee", 1234)});
}

void Reference(benchmark::State& state, const ReferenceQuery& query) {
    std::unique_ptr<ExaminationStore> store = OpenOrDie(LargeDatabase());
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Result<ReferenceCounts> counts = store->reference(query);
        times.push_back(Micros(Clock::now() - t0));
        if (!counts)
            state.SkipWithError("query failed");
        state.counters["group"] = double(counts.value().size);
    }
    state.counters["median_ms"] = Percentile(times, 0.5) / 1000;
}

void ReferenceGroup(benchmark::State& state) {
    Reference(state, {.program = 4, .value = 45, .excludeId = samples::IdFor("examination", 3)});
}

// Women of 30 to 40 on the day: every member's examinee is looked up.
void ReferenceGroupBySexAndAge(benchmark::State& state) {
    Reference(state, {.program = 4, .value = 45, .sex = Sex::Female, .minAge = 30, .maxAge = 40});
}

void DatabaseSize(benchmark::State& state) {
    const double large = double(QFileInfo(LargeDatabase()).size()) / kExaminations;
    // A smaller file filled as the window fills it: each examination saved with its
    // summary, then again with its details.
    constexpr int kSaved = 2'000;
    const std::unique_ptr<QTemporaryDir> dir = Scratch();
    const QString path = dir->filePath(QStringLiteral("size.db"));
    double saved = 0;
    for (auto _ : state) {
        {
            std::unique_ptr<ExaminationStore> store = OpenOrDie(path);
            for (int n = 0; n < 100; ++n)
                (void)store->saveExaminee(BenchExaminee(n));
            for (int n = 0; n < kSaved; ++n) {
                Examination x = BenchExamination(n);
                x.examineeId = samples::IdFor("examinee", n % 100);
                Examination first = x;
                first.details.reset();
                (void)store->saveExamination(first);
                (void)store->saveExamination(x);
            }
        }  // closing checkpoints the WAL into the file
        saved = double(QFileInfo(path).size()) / kSaved;
    }
    state.counters["bytes_per_examination_100k"] = large;
    state.counters["bytes_per_examination_saved"] = saved;
}

}  // namespace

BENCHMARK(SaveBesideFloor)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(HistoryFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(HistoryOfExaminee)->Unit(benchmark::kMillisecond);
BENCHMARK(ReferenceGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(ReferenceGroupBySexAndAge)->Unit(benchmark::kMillisecond);
BENCHMARK(DatabaseSize)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
