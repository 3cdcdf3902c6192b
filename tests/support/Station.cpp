// A station as a process of its own, for tests and the load benchmark:
//   tarvolin_test_station LOCATION NAME FIRST COUNT STIMULI OUTBOX REPORT
// saves examinations FIRST .. FIRST+COUNT-1 of the station NAME (StationRecords.h) one after
// another through the store a station uses (with the outbox OUTBOX in front of a server;
// "-" for none), then waits until nothing is left in the outbox. REPORT gets one line per
// examination, "<n> stored|queued <microseconds>": from asking for the save to the commit on
// the database, through the outbox when it was queued, and again when the database was held
// by another station for longer than the store waits (Locked). Prints "progress <saved>
// <committed>" after every 10 of either and "done ..." at the end; exits 0 when every examination
// arrived.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "records/ExaminationStore.h"
#include "tests/support/StationRecords.h"

using namespace tarvolin;
using namespace tarvolin::records;

namespace {

constexpr qint64 kLongestWaitMs = 600'000;
constexpr int kLockedTries = 20;

struct Line {
    int n = 0;
    bool queued = false;
    qint64 micros = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 8) {
        std::fprintf(stderr, "usage: %s LOCATION NAME FIRST COUNT STIMULI OUTBOX REPORT\n",
                     argv[0]);
        return 2;
    }
    const QStringList args = app.arguments();
    const QString location = args[1];
    const QString name = args[2];
    const int first = args[3].toInt();
    const int count = args[4].toInt();
    const int stimuli = args[5].toInt();
    StoreOptions options;
    if (args[6] != QLatin1String("-"))
        options.outboxPath = args[6];
    QFile reportFile(args[7]);

    Result<std::unique_ptr<ExaminationStore>> opened = OpenStore(location, options);
    if (!opened) {
        std::printf("open failed: %s\n", qPrintable(opened.error().message));
        return 1;
    }
    ExaminationStore& store = *opened.value();

    QElapsedTimer clock;
    clock.start();
    auto now = [&clock] { return clock.nsecsElapsed() / 1000; };
    QList<Line> lines;
    QHash<QString, std::pair<int, qint64>> waiting;  // id -> number, asked at
    int savesAsked = 0;
    auto report = [&] {
        std::printf("progress %d %d\n", savesAsked, int(lines.size()));
        std::fflush(stdout);
    };
    store.watchOutbox({}, [&](const QString& id) {
        if (auto found = waiting.find(id); found != waiting.end()) {
            lines.append({found->first, true, now() - found->second});
            waiting.erase(found);
            if (lines.size() % 10 == 0)
                report();
        }
    });

    int next = first;
    int failed = 0;
    int stored = 0;
    int queued = 0;
    int locked = 0;
    qint64 lastSave = 0;
    std::function<void()> step = [&] {
        if (next < first + count) {
            const Examination x = test::StationExamination(name, next, stimuli);
            const qint64 asked = now();
            Result<Saved> saved = store.saveExamination(x);
            // As an examiner would: a database another station held for longer than the
            // wait is asked again, with the same record.
            for (int again = 0;
                 again < kLockedTries && !saved && saved.error().kind == StoreError::Kind::Locked;
                 ++again) {
                ++locked;
                saved = store.saveExamination(x);
            }
            if (!saved) {
                ++failed;
                std::printf("failed %d: %s %s\n", next, qPrintable(saved.error().message),
                            qPrintable(saved.error().detail));
            } else if (saved.value() == Saved::Stored) {
                ++stored;
                lines.append({next, false, now() - asked});
            } else {
                ++queued;
                waiting.insert(x.id, {next, asked});
            }
            ++next;
            if (++savesAsked % 10 == 0)
                report();
            lastSave = now();
            QTimer::singleShot(0, step);
            return;
        }
        const OutboxStatus status = store.outboxStatus();
        const bool stuck = status.waiting > 0 && status.waiting == status.refused;
        if (status.waiting > 0 && !stuck && now() - lastSave < kLongestWaitMs * 1000) {
            QTimer::singleShot(20, step);  // the outbox sends in the meantime
            return;
        }
        failed += status.waiting;
        app.quit();
    };
    QTimer::singleShot(0, step);
    app.exec();

    if (reportFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream out(&reportFile);
        for (const Line& line : lines)
            out << line.n << (line.queued ? " queued " : " stored ") << line.micros << '\n';
    }
    std::printf("done stored=%d queued=%d failed=%d locked=%d\n", stored, queued, failed, locked);
    return failed == 0 && lines.size() == count ? 0 : 1;
}
