// Several stations saving into one database at once, each a process of its own
// (tarvolin_test_station), while the server is restarted under them: every examination must
// arrive exactly once and exactly as its station made it, and the figures say how fast.
//
//   records_load [--stations 8] [--examinations 500] [--stimuli 100] [--restarts 2]
//                [--engine postgres|sqlite|both]
//
// PostgreSQL: a private, durable PostgreSQL 15 server (fsync on, as a centre's is); each
// station has its outbox in front of it. The odd restarts are a fast shutdown, the even
// ones a SIGKILL of every server process; the server is down for a second, then started
// again. SQLite: the same
// stations on one shared file (WAL, synchronous=FULL), which has nothing to restart.
// Restart i of R comes when the database has committed i/(R+1) of all examinations. Per
// engine one line of figures:
//   engine=... stations=... examinations=... restarts=... down_s=... seconds=... throughput=...
//   p50_ms=... p99_ms=... max_ms=... direct=... direct_p50_ms=... direct_p99_ms=...
//   queued=... queued_p50_ms=... queued_p99_ms=... verified=...
// Latency is from a station asking for the save to the database committing it, including
// any time in the outbox (queued) and any retry after Locked; "direct" are the saves the
// database took at once. Exits non-zero when anything is missing, doubled or different.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "bench/Percentile.h"
#include "records/ExaminationStore.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/StationRecords.h"

using namespace tarvolin;
using namespace tarvolin::records;

using tarvolin::bench::Percentile;

namespace {

struct Plan {
    int stations = 8;
    int examinations = 500;
    int stimuli = 100;
    int restarts = 2;
    QString engine = QStringLiteral("both");
};

QString StationName(int k) {
    return QStringLiteral("Stanowisko %1").arg(k + 1);
}

// Runs the stations against `location`; `restart(i)` is called when restart i is due.
// Returns false when a station failed.
struct Figures {
    double seconds = 0;          // first station started -> last one done
    std::vector<double> direct;  // latencies of saves the database took at once, ms
    std::vector<double> queued;  // of saves that went through an outbox, ms
    double downSeconds = 0;      // how long the server was stopped, in all
    int restarts = 0;
};

bool RunStations(const Plan& plan, const QString& location, const QTemporaryDir& dir, bool outbox,
                 const std::function<void(int)>& restart, Figures* figures) {
    std::vector<std::unique_ptr<QProcess>> stations;
    std::vector<int> progress(std::size_t(plan.stations), 0);
    QElapsedTimer wall;
    wall.start();
    for (int k = 0; k < plan.stations; ++k) {
        auto station = std::make_unique<QProcess>();
        station->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        station->start(
            QStringLiteral(TARVOLIN_STATION),
            {location, StationName(k), QStringLiteral("0"), QString::number(plan.examinations),
             QString::number(plan.stimuli),
             outbox ? dir.filePath(QStringLiteral("outbox-%1.db").arg(k)) : QStringLiteral("-"),
             dir.filePath(QStringLiteral("report-%1").arg(k))});
        stations.push_back(std::move(station));
    }
    const int total = plan.stations * plan.examinations;
    int restarted = 0;
    bool running = true;
    while (running) {
        running = false;
        for (int k = 0; k < plan.stations; ++k) {
            QProcess& station = *stations[std::size_t(k)];
            if (station.state() != QProcess::NotRunning)
                running = true;
            station.waitForReadyRead(5);
            while (station.canReadLine()) {
                const QByteArray line = station.readLine().trimmed();
                if (line.startsWith("progress "))
                    progress[std::size_t(k)] = line.split(' ').value(2).toInt();
                else
                    std::fprintf(stderr, "%s: %s\n", qPrintable(StationName(k)), line.constData());
            }
        }
        // By what the database has committed: saves that only reached an outbox while the
        // server was away would bring the next restart too soon.
        int committed = 0;
        for (int p : progress)
            committed += p;
        if (restarted < plan.restarts && committed * (plan.restarts + 1) >= (restarted + 1) * total)
            restart(++restarted);
    }
    figures->seconds = double(wall.nsecsElapsed()) / 1e9;
    bool ok = true;
    for (int k = 0; k < plan.stations; ++k) {
        QProcess& station = *stations[std::size_t(k)];
        const QByteArray rest = station.readAllStandardOutput().trimmed();
        if (!rest.isEmpty())
            std::fprintf(stderr, "%s: %s\n", qPrintable(StationName(k)), rest.constData());
        if (station.exitStatus() != QProcess::NormalExit || station.exitCode() != 0)
            ok = false;
        QFile report(dir.filePath(QStringLiteral("report-%1").arg(k)));
        if (!report.open(QIODevice::ReadOnly))
            return false;
        QTextStream in(&report);
        while (!in.atEnd()) {
            const QStringList fields = in.readLine().split(QLatin1Char(' '));
            if (fields.size() != 3)
                continue;
            const double ms = fields[2].toDouble() / 1000.0;
            (fields[1] == QLatin1String("queued") ? figures->queued : figures->direct)
                .push_back(ms);
        }
    }
    return ok;
}

// Every examination of every station is there once and as sent; nothing else is.
int Verify(const Plan& plan, const QString& location) {
    Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location);
    if (!store) {
        std::fprintf(stderr, "cannot open for checking: %s\n", qPrintable(store.error().message));
        return -1;
    }
    const qint64 expected = qint64(plan.stations) * plan.examinations;
    const qint64 count = store.value()->countHistory({}).value();
    if (count != expected) {
        std::fprintf(stderr, "%lld examinations stored, %lld sent\n", count, expected);
        return -1;
    }
    qint64 trials = 0;
    (void)store.value()->forEachTrial({}, [&trials](const TrialRow&) { return ++trials, true; });
    if (trials != expected * plan.stimuli) {
        std::fprintf(stderr, "%lld stimuli stored, %lld sent\n", trials, expected * plan.stimuli);
        return -1;
    }
    int verified = 0;
    for (int k = 0; k < plan.stations; ++k) {
        for (int n = 0; n < plan.examinations; ++n) {
            const Examination x = test::StationExamination(StationName(k), n, plan.stimuli);
            Result<Examination> stored = store.value()->examination(x.id);
            if (!stored || stored.value() != x) {
                std::fprintf(stderr, "%s, examination %d: %s\n", qPrintable(StationName(k)), n,
                             stored ? "differs" : "missing");
                return -1;
            }
            ++verified;
        }
    }
    return verified;
}

void Print(const char* engine, const Plan& plan, const Figures& f, int verified) {
    const int total = plan.stations * plan.examinations;
    std::vector<double> all = f.direct;
    all.insert(all.end(), f.queued.begin(), f.queued.end());
    std::printf(
        "engine=%s stations=%d examinations=%d stimuli=%d restarts=%d down_s=%.1f seconds=%.1f "
        "throughput=%.1f p50_ms=%.2f p99_ms=%.1f max_ms=%.1f direct=%zu direct_p50_ms=%.2f "
        "direct_p99_ms=%.1f queued=%zu queued_p50_ms=%.1f queued_p99_ms=%.1f verified=%d\n",
        engine, plan.stations, total, plan.stimuli, f.restarts, f.downSeconds, f.seconds,
        total / f.seconds, Percentile(all, 0.50), Percentile(all, 0.99), Percentile(all, 1.0),
        f.direct.size(), Percentile(f.direct, 0.50), Percentile(f.direct, 0.99), f.queued.size(),
        Percentile(f.queued, 0.50), Percentile(f.queued, 0.99), verified);
    std::fflush(stdout);
}

bool RunPostgres(const Plan& plan) {
    test::PostgresServer server({.tls = false, .durable = true});
    if (!server.Ready() || !server.Sql("CREATE DATABASE load TEMPLATE template0 ENCODING 'UTF8'"
                                       " LC_COLLATE 'C' LC_CTYPE 'C'")) {
        std::fprintf(stderr, "no server: %s\n", server.Error().c_str());
        return false;
    }
    const QString location =
        QStringLiteral("postgresql://postgres@") +
        QString::fromLatin1(
            QUrl::toPercentEncoding(QString::fromStdString(server.SocketFolder()))) +
        QLatin1Char(':') + QString::number(server.Port()) + QStringLiteral("/load");
    {
        // The tables, once, as the administrator would make them.
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location);
        if (!store) {
            std::fprintf(stderr, "%s\n", qPrintable(store.error().message));
            return false;
        }
    }
    QTemporaryDir dir;
    Figures figures;
    auto restart = [&server, &figures](int i) {
        QElapsedTimer down;
        down.start();
        if (i % 2 == 1)
            server.Stop();
        else
            server.Kill();
        QThread::msleep(1000);
        if (server.Start())
            ++figures.restarts;
        figures.downSeconds += double(down.elapsed()) / 1000.0;
        std::fprintf(stderr, "restart %d (%s) done\n", i, i % 2 == 1 ? "fast stop" : "SIGKILL");
    };
    const bool ran = RunStations(plan, location, dir, true, restart, &figures);
    const int verified = Verify(plan, location);
    Print("postgres", plan, figures, verified);
    return ran && verified == plan.stations * plan.examinations &&
           figures.restarts == plan.restarts;
}

bool RunSqlite(const Plan& plan) {
    QTemporaryDir dir;
    const QString location = dir.filePath(QStringLiteral("shared.db"));
    {
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location);
        if (!store)
            return false;
    }
    Figures figures;
    const bool ran = RunStations(
        plan, location, dir, false, [](int) {}, &figures);
    const int verified = Verify(plan, location);
    Print("sqlite", plan, figures, verified);
    return ran && verified == plan.stations * plan.examinations;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Plan plan;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& option = args[i];
        const QString& value = args[i + 1];
        if (option == QLatin1String("--stations"))
            plan.stations = std::max(1, value.toInt());
        else if (option == QLatin1String("--examinations"))
            plan.examinations = std::max(1, value.toInt());
        else if (option == QLatin1String("--stimuli"))
            plan.stimuli = std::clamp(value.toInt(), 0, 100);
        else if (option == QLatin1String("--restarts"))
            plan.restarts = std::max(0, value.toInt());
        else if (option == QLatin1String("--engine"))
            plan.engine = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", qPrintable(option));
            return 2;
        }
    }
    bool ok = true;
    if (plan.engine != QLatin1String("sqlite"))
        ok = RunPostgres(plan) && ok;
    if (plan.engine != QLatin1String("postgres"))
        ok = RunSqlite(plan) && ok;
    return ok ? 0 : 1;
}
