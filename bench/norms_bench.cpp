// Norm tables over the benchmarks' large file (Google Benchmark):
//   BuildTable      a table built from 100,000 complete examinations of one program, by sex
//                   and three age bands: the store's sample and the normalisation together
//                   (goal: under 1 s); with the kept measures (median, errors) and with all
//                   four (the mean and deviation are added up from the 10 million stimuli)
//   ShownStanding   what the statistics panel and the report read for one shown
//                   examination: the table in use, its scores, and the examinee's 19 earlier
//                   examinations of the program with theirs (goal: under 10 ms)
//   ShownNormsLookUp the same as the window asks for it: from its thread to the store's and
//                   back with the panel's texts, the stored record read first so an
//                   assignment made since counts (goal: under 10 ms)
// The file is the large one (bench/BenchDatabase.h) with every examination moved to program 4,
// made once beside it.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchDatabase.h"
#include "bench/Percentile.h"
#include "records/ExaminationStore.h"
#include "records/NormStanding.h"
#include "records/Schema.h"
#include "records/StoreThread.h"
#include "report/ReportGathering.h"
#include "tests/records/Samples.h"

using namespace tarvolin;
using namespace tarvolin::records;
using namespace tarvolin::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kProgram = 4;

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The large file with all its examinations of one program, so one table has 100,000.
QString OneProgramDatabase() {
    const QString path = QDir(DataFolder())
                             .filePath(QStringLiteral("norms-v%1-%2-one-program.db")
                                           .arg(kSchemaVersion)
                                           .arg(kExaminations));
    if (QFileInfo::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    if (!QFile::copy(LargeDatabase(), partial)) {
        std::fprintf(stderr, "bench: cannot copy the large file\n");
        std::exit(1);
    }
    sqlite3* db = OpenRaw(partial);
    // A scratch copy that is only read from then on: the move is no station's rewrite.
    Exec(db, "DROP TRIGGER examination_written_once");
    Exec(db, "UPDATE examination SET program = 4");
    sqlite3_close(db);
    QFile::rename(partial, path);
    return path;
}

NormBuildRequest Request(QList<NormMeasure> measures) {
    return {.name = QStringLiteral("laboratorium"),
            .program = kProgram,
            .measures = std::move(measures),
            .scale = NormScale::Sten,
            .bySex = true,
            .ageBands = {{std::nullopt, 39}, {40, 59}, {60, std::nullopt}}};
}

void Build(benchmark::State& state, const QList<NormMeasure>& measures) {
    std::unique_ptr<ExaminationStore> store = OpenOrDie(OneProgramDatabase());
    const NormBuildRequest request = Request(measures);
    bool spread = false;
    for (NormMeasure m : measures)
        spread = spread || m == NormMeasure::MeanRt || m == NormMeasure::SdRt;
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Result<std::vector<NormSampleRow>> sample =
            store->normSample({.program = kProgram, .spread = spread});
        if (!sample) {
            state.SkipWithError("sample failed");
            return;
        }
        const NormTable table = BuildNormTable(request, sample.value(), Moment::now());
        times.push_back(Micros(Clock::now() - t0));
        state.counters["examinations"] = double(sample.value().size());
        state.counters["bands"] = double(table.bands.size());
    }
    state.counters["median_ms"] = Percentile(times, 0.5) / 1000;
}

void BuildTable(benchmark::State& state) {
    Build(state, {NormMeasure::MedianRt, NormMeasure::Errors});
}

void BuildTableAllMeasures(benchmark::State& state) {
    Build(state,
          {NormMeasure::MedianRt, NormMeasure::MeanRt, NormMeasure::SdRt, NormMeasure::Errors});
}

// A table of all four measures built from the file, put in use.
bool PutTableInUse(ExaminationStore& store) {
    const NormBuildRequest request = Request(
        {NormMeasure::MedianRt, NormMeasure::MeanRt, NormMeasure::SdRt, NormMeasure::Errors});
    const NormTable table = BuildNormTable(
        request, store.normSample({.program = kProgram, .spread = true}).value(), Moment::now());
    return store.saveNormTables({table}) && store.useNormTable(table.name);
}

void ShownStanding(benchmark::State& state) {
    std::unique_ptr<ExaminationStore> store = OpenOrDie(OneProgramDatabase());
    if (!PutTableInUse(*store)) {
        state.SkipWithError("table not saved");
        return;
    }
    // The last examination of an examinee: nineteen earlier ones.
    Result<Examination> shown =
        store->examination(samples::IdFor("examination", kExaminations - 1));
    if (!shown) {
        state.SkipWithError("no examination");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Result<NormStanding> standing = NormStandingOf(*store, shown.value());
        times.push_back(Micros(Clock::now() - t0));
        if (!standing) {
            state.SkipWithError("standing failed");
            return;
        }
        state.counters["earlier"] = double(standing.value().earlier.size());
        benchmark::DoNotOptimize(standing);
    }
    state.counters["median_ms"] = Percentile(times, 0.5) / 1000;
    state.counters["p99_ms"] = Percentile(times, 0.99) / 1000;
}

void ShownNormsLookUp(benchmark::State& state) {
    {
        std::unique_ptr<ExaminationStore> store = OpenOrDie(OneProgramDatabase());
        if (!PutTableInUse(*store)) {
            state.SkipWithError("table not saved");
            return;
        }
    }
    StoreThread thread;
    bool opened = false;
    bool answered = false;
    QObject receiver;
    thread.open(OneProgramDatabase(), {}, &receiver, [&](Result<void> r) {
        opened = r.ok();
        answered = true;
    });
    while (!answered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!opened) {
        state.SkipWithError("not opened");
        return;
    }
    // As the window holds it: the record filed, the examinee chosen at START.
    Examination shown = samples::MakeExamination(kExaminations - 1, true);
    shown.id = samples::IdFor("examination", kExaminations - 1);
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bool done = false;
        int columns = 0;
        thread.call<report::NormView>(
            &receiver, [shown](ExaminationStore& s) { return report::GatherNormView(s, shown); },
            [&](const Result<report::NormView>& view) {
                columns = view ? int(view.value().columns.size()) : -1;
                done = true;
            });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        times.push_back(Micros(Clock::now() - t0));
        if (columns < 0) {
            state.SkipWithError("look-up failed");
            return;
        }
        state.counters["columns"] = columns;
    }
    state.counters["median_ms"] = Percentile(times, 0.5) / 1000;
    state.counters["p99_ms"] = Percentile(times, 0.99) / 1000;
}

}  // namespace

BENCHMARK(BuildTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildTableAllMeasures)->Unit(benchmark::kMillisecond);
BENCHMARK(ShownStanding)->Unit(benchmark::kMillisecond);
BENCHMARK(ShownNormsLookUp)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
