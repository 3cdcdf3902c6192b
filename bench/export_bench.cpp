// tarvolin-export as a user runs it (Google Benchmark): the real process over a file of
// 1,000 and one of 100,000 examinations with 100 stimuli each (BenchDatabase.h), its CSV read
// from a pipe to the end. For each:
//   seconds, rows, rows_per_s, MiB_per_s   the whole run, from start to exit
//   peak_rss_MiB                           the process's peak resident memory (wait4)
// Memory must not grow with the file: the two sizes' peaks are the figure to compare.
// Beside them, the sqlite3 shell's CSV of the same file (ShellPlainSelect, ShellStimuliSelect,
// ShellRawJoin): what reading the rows costs with nothing of ours in the way.
// ExaminationsScored is the same export over a copy of the large file with a norm table in use
// for every program (all four measures, by sex and three age bands), so that every row is
// scored: what the norm columns add.
// Beside each, the floor: the store's own stream of the same rows in this process with
// nothing done with them (forEachTrial, forEachExamination), so the ratio is what making
// and writing the CSV adds.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/BenchDatabase.h"
#include "records/NormBuilding.h"

using namespace tarvolin;
using Clock = std::chrono::steady_clock;

namespace {

struct Run {
    double seconds = 0;
    long long bytes = 0;
    long long lines = 0;
    double peakRssMiB = 0;
    bool ok = false;
};

// Runs `argv` (a program found on PATH) with its output read from a pipe to the end.
Run Measure(const std::vector<QByteArray>& argv) {
    Run run;
    int pipe[2];
    if (::pipe(pipe) != 0)
        return run;
    std::vector<char*> args;
    for (const QByteArray& a : argv)
        args.push_back(const_cast<char*>(a.constData()));
    args.push_back(nullptr);
    const auto t0 = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[1], 1);
        ::close(pipe[0]);
        ::close(pipe[1]);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    static char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.bytes += n;
        for (ssize_t i = 0; i < n; ++i)
            run.lines += buffer[i] == '\n';
    }
    ::close(pipe[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    run.peakRssMiB = double(usage.ru_maxrss) / 1024;  // kB on Linux
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

Run Export(const char* mode, const QString& database) {
    return Measure({TARVOLIN_EXPORT, mode, "--database", QFile::encodeName(database)});
}

// The sqlite3 shell's CSV of `sql` over the same file: the floor an export is measured beside.
Run Shell(const char* sql, const QString& database) {
    return Measure({"sqlite3", "-readonly", "-csv", QFile::encodeName(database), sql});
}

void Report(benchmark::State& state, const Run& run) {
    const double rows = double(run.lines - 1);  // the header is not a row
    state.counters["seconds"] = run.seconds;
    state.counters["rows"] = rows;
    state.counters["rows_per_s"] = rows / run.seconds;
    state.counters["MiB_per_s"] = double(run.bytes) / (1 << 20) / run.seconds;
    state.counters["output_MiB"] = double(run.bytes) / (1 << 20);
    state.counters["peak_rss_MiB"] = run.peakRssMiB;
}

// The shell's three reads, in the exports' order (oldest first):
//   plain     every examination's columns the examinations CSV writes, with its examinee
//   stimuli   the same, with every stimulus of each examination read too
//   join      every stimulus beside the columns of its examination the trials CSV writes
constexpr const char* kPlainSelect =
    "SELECT x.id, e.code, e.surname, e.given_names, e.birth_date, x.started_ms,"
    " x.started_offset, x.finished_ms, x.finished_offset, x.station, x.program, x.layout,"
    " x.mean_time, x.shortest_time, x.longest_time, x.correct, x.no_reaction,"
    " x.no_reaction_correct, x.wrong_button, x.should_not_react, x.between_stimuli,"
    " x.stimulus_count, x.has_details, x.median_time, x.error_count"
    " FROM examination x LEFT JOIN examinee e ON e.id = x.examinee_id"
    " ORDER BY x.finished_ms, x.seq";
constexpr const char* kStimuliSelect =
    "SELECT x.id, e.code, e.surname, e.given_names, e.birth_date, x.started_ms,"
    " x.started_offset, x.finished_ms, x.finished_offset, x.station, x.program, x.layout,"
    " x.mean_time, x.shortest_time, x.longest_time, x.correct, x.no_reaction,"
    " x.no_reaction_correct, x.wrong_button, x.should_not_react, x.between_stimuli,"
    " x.stimulus_count, x.has_details, x.median_time, x.error_count,"
    " (SELECT group_concat(s.seconds || ' ' || s.hundredths || ' ' || s.kinds || ' ' ||"
    " s.reaction, ';') FROM stimulus s WHERE s.examination_seq = x.seq)"
    " FROM examination x LEFT JOIN examinee e ON e.id = x.examinee_id"
    " ORDER BY x.finished_ms, x.seq";
constexpr const char* kRawJoin =
    "SELECT x.id, e.code, x.started_ms, x.started_offset, x.program, x.layout, s.position,"
    " s.seconds, s.hundredths, s.kinds, s.reaction"
    " FROM examination x JOIN stimulus s ON s.examination_seq = x.seq"
    " LEFT JOIN examinee e ON e.id = x.examinee_id ORDER BY x.finished_ms, x.seq, s.position";

void ShellBench(benchmark::State& state, const char* sql) {
    const QString database = bench::GeneratedDatabase(int(state.range(0)));
    Run run;
    for (auto _ : state) {
        run = Shell(sql, database);
        if (!run.ok)
            state.SkipWithError("sqlite3 failed (Debian package sqlite3)");
    }
    Report(state, run);
}

void ShellPlainSelect(benchmark::State& state) {
    ShellBench(state, kPlainSelect);
}

void ShellStimuliSelect(benchmark::State& state) {
    ShellBench(state, kStimuliSelect);
}

void ShellRawJoin(benchmark::State& state) {
    ShellBench(state, kRawJoin);
}

void ExportBench(benchmark::State& state, const char* mode) {
    const QString database = bench::GeneratedDatabase(int(state.range(0)));
    Run run;
    for (auto _ : state) {
        run = Export(mode, database);
        if (!run.ok)
            state.SkipWithError("tarvolin-export failed");
    }
    Report(state, run);
}

void Trials(benchmark::State& state) {
    ExportBench(state, "--trials");
}

void Examinations(benchmark::State& state) {
    ExportBench(state, "--examinations");
}

// The large file with a built table in use for each program, made once beside it.
QString ScoredDatabase(int examinations) {
    const QString plain = bench::GeneratedDatabase(examinations);
    const QString path = plain.chopped(3) + QStringLiteral("-scored.db");
    if (QFile::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    if (!QFile::copy(plain, partial)) {
        std::fprintf(stderr, "bench: cannot copy the large file\n");
        std::exit(1);
    }
    {
        std::unique_ptr<records::ExaminationStore> store = bench::OpenOrDie(partial);
        for (int program = 1; program <= 9; ++program) {
            const records::NormBuildRequest request{
                .name = QStringLiteral("program %1").arg(program),
                .program = program,
                .measures = {records::NormMeasure::MedianRt, records::NormMeasure::MeanRt,
                             records::NormMeasure::SdRt, records::NormMeasure::Errors},
                .scale = records::NormScale::Sten,
                .bySex = true,
                .ageBands = {{std::nullopt, 39}, {40, 59}, {60, std::nullopt}}};
            records::Result<std::vector<records::NormSampleRow>> sample =
                store->normSample(records::SampleQueryOf(request));
            if (!sample || !store->saveNormTables({records::BuildNormTable(
                               request, sample.value(), records::Moment::now())})) {
                std::fprintf(stderr, "bench: cannot build the norm tables\n");
                std::exit(1);
            }
        }
    }
    QFile::rename(partial, path);
    return path;
}

void ExaminationsScored(benchmark::State& state) {
    const QString database = ScoredDatabase(int(state.range(0)));
    Run run;
    for (auto _ : state) {
        run = Export("--examinations", database);
        if (!run.ok)
            state.SkipWithError("tarvolin-export failed");
    }
    Report(state, run);
}

void StreamAlone(benchmark::State& state, bool trials) {
    const QString database = bench::GeneratedDatabase(int(state.range(0)));
    double seconds = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        records::Result<std::unique_ptr<records::ExaminationStore>> store =
            records::OpenStore(database, {.createMissing = false});
        if (!store) {
            state.SkipWithError("no store");
            return;
        }
        rows = 0;
        const auto t0 = Clock::now();
        const records::Result<void> read =
            trials
                ? store.value()->forEachTrial({.order = records::HistoryFilter::Order::OldestFirst},
                                              [&rows](const records::TrialRow&) {
                                                  ++rows;
                                                  return true;
                                              })
                : store.value()->forEachExamination(
                      {.order = records::HistoryFilter::Order::OldestFirst},
                      [&rows](const records::ExaminationRow&) {
                          ++rows;
                          return true;
                      });
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!read)
            state.SkipWithError("stream failed");
    }
    state.counters["seconds"] = seconds;
    state.counters["rows"] = double(rows);
    state.counters["rows_per_s"] = double(rows) / seconds;
}

void TrialsStreamAlone(benchmark::State& state) {
    StreamAlone(state, true);
}

void ExaminationsStreamAlone(benchmark::State& state) {
    StreamAlone(state, false);
}

}  // namespace

// Each floor runs just before its exports, so they meet the machine in much the same state;
// the shell's reads and the exports take turns.
BENCHMARK(TrialsStreamAlone)->Arg(100'000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ShellRawJoin)->Arg(100'000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Trials)->Arg(1'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ExaminationsStreamAlone)->Arg(100'000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ShellPlainSelect)->Arg(100'000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ShellStimuliSelect)->Arg(100'000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Examinations)->Arg(1'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ExaminationsScored)->Arg(100'000)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
