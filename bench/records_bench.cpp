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
// The 100,000-examination file (bench/BenchDatabase.h) is generated once (a few minutes)
// and kept in TARVOLIN_BENCH_DATA (the build folder) for later runs.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/BenchDatabase.h"
#include "bench/Percentile.h"
#include "records/Aggregates.h"
#include "records/ExaminationStore.h"
#include "tests/records/Samples.h"

using namespace tarvolin;
using namespace tarvolin::records;
using namespace tarvolin::bench;
using Clock = std::chrono::steady_clock;

namespace {

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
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
