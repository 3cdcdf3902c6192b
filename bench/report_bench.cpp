// The report's figures (Google Benchmark), each beside its goal:
//   ReportPdf100         one examination with 100 stimuli (the most a frame holds) written
//                        as a PDF file by WritePdfReport: laid out twice (pages counted,
//                        then drawn), fonts embedded, written through a temporary file
//                        renamed into place; and the same report drawn into memory alone
//   ReferencePercentile  one examination's reference group among the 100,000 examinations
//                        of the records benchmark's file (bench/BenchDatabase.h): its size,
//                        time span and both percentile ranks (FindReferenceGroup); and the
//                        same narrowed to the examinee's sex and an age band of ±5 years

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/BenchDatabase.h"
#include "bench/Percentile.h"
#include "report/ExaminationReport.h"
#include "report/ReferenceGroup.h"
#include "tests/report/ReportSamples.h"

using namespace tarvolin;
using Clock = std::chrono::steady_clock;

using tarvolin::bench::Percentile;

namespace {

double Millis(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void ReportPdf100(benchmark::State& state) {
    const report::ReportData data = report::samples::Data(100);
    const std::unique_ptr<QTemporaryDir> dir = bench::Scratch();
    const QString path = dir->filePath(QStringLiteral("report.pdf"));
    std::vector<double> files;
    std::vector<double> drawings;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const report::ReportOutcome written = report::WritePdfReport(data, path);
        const auto t1 = Clock::now();
        QBuffer memory;
        memory.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&memory);
            report::SetUpReportPage(writer);
            const report::ReportOutcome drawn = report::RenderReport(writer, data);
            if (!drawn.ok())
                state.SkipWithError("drawing failed");
        }
        const auto t2 = Clock::now();
        if (!written.ok())
            state.SkipWithError("writing failed");
        files.push_back(Millis(t1 - t0));
        drawings.push_back(Millis(t2 - t1));
        state.counters["pages"] = written.pages;
    }
    state.counters["file_median_ms"] = Percentile(files, 0.5);
    state.counters["file_p99_ms"] = Percentile(files, 0.99);
    state.counters["memory_median_ms"] = Percentile(drawings, 0.5);
}

void Reference(benchmark::State& state, const report::ReferenceNarrowing& narrowing) {
    const std::unique_ptr<records::ExaminationStore> store =
        bench::OpenOrDie(bench::LargeDatabase());
    // Examination 3 is of program 4, like 11,110 others.
    auto x = store->examination(records::samples::IdFor("examination", 3));
    auto who = store->examineeById(x.value().examineeId);
    if (!x || !who) {
        state.SkipWithError("no such examination");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto group = report::FindReferenceGroup(*store, x.value(), who.value(), narrowing);
        times.push_back(Millis(Clock::now() - t0));
        if (!group)
            state.SkipWithError("query failed");
        state.counters["group"] = double(group.value().size);
    }
    state.counters["median_ms"] = Percentile(times, 0.5);
}

void ReferencePercentile(benchmark::State& state) {
    Reference(state, {});
}

void ReferencePercentileBySexAndAge(benchmark::State& state) {
    Reference(state, {.sameSex = true, .ageBand = 5});
}

}  // namespace

BENCHMARK(ReportPdf100)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(ReferencePercentile)->Unit(benchmark::kMillisecond);
BENCHMARK(ReferencePercentileBySexAndAge)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
