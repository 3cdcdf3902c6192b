// A station's recorder as a process of its own, for tests that kill it:
//   session_recorder_probe LOCATION OUTBOX EXAMINEE
// opens LOCATION with the outbox OUTBOX, prints "open ok" (or "open failed"), then reads one
// command a line and answers each with one line once nothing is on its way to the store:
//   summary   START for EXAMINEE ("-" for none) and its summary: "summary ID"
//   details   the details of that examination
//   status    "unsaved N waiting W"
// It runs until stdin ends, or until it is killed.

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "protocol/FrameBuilder.h"
#include "records/StoreThread.h"
#include "session/ExaminationRecorder.h"

using namespace tarvolin;
using namespace tarvolin::session;

namespace {

const protocol::SummaryResults kSummary{35, 21, 62, 27, 3, 4, 2, 1, 3};

protocol::ResultDetails SomeDetails() {
    protocol::ResultDetails d;
    d.Duration = 40;
    for (std::uint8_t i = 0; i < 5; ++i) {
        d.Entries.push_back({i, 10, 1});
        d.Reactions.push_back(static_cast<std::uint8_t>(30 + i));
    }
    return d;
}

void Say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LOCATION OUTBOX EXAMINEE\n", argv[0]);
        return 2;
    }
    const QStringList args = app.arguments();
    const QString examinee = args[3] == QLatin1String("-") ? QString() : args[3];
    qRegisterMetaType<records::OutboxStatus>();
    qRegisterMetaType<records::StoreChange>();

    records::StoreThread store;
    records::OutboxStatus status;
    QObject::connect(&store, &records::StoreThread::outboxChanged,
                     [&status](const records::OutboxStatus& s) { status = s; });
    ExaminationRecorder recorder({QStringLiteral("Stanowisko"), QStringLiteral("lab")});
    QString id;
    QObject::connect(&recorder, &ExaminationRecorder::filed,
                     [&id](const records::Examination& x) { id = x.id; });
    records::StoreOptions options;
    options.outboxPath = args[2];
    store.open(args[1], options, &app, [&](const records::Result<void>& r) {
        recorder.SetStore(&store);
        Say(r.ok() ? QStringLiteral("open ok") : QStringLiteral("open failed"));
    });

    // Answers once every save asked for has answered.
    std::function<void(std::function<QString()>)> whenSettled = [&](std::function<QString()> say) {
        if (recorder.Busy()) {
            QTimer::singleShot(10, &app, [&whenSettled, say] { whenSettled(say); });
            return;
        }
        Say(say());
    };
    auto run = [&](const std::string& command) {
        if (command == "summary") {
            recorder.ParametersSent(2, 3);
            recorder.StartPressed(1, 1, examinee, QStringLiteral("COM1"));
            recorder.ReplyAccepted(recorder.TagFor(ReaderPurpose::Start), kSummary,
                                   protocol::EncodeReply(kSummary), 1, 1);
            whenSettled([&id] { return QStringLiteral("summary ") + id; });
        } else if (command == "details") {
            const protocol::ResultDetails d = SomeDetails();
            recorder.ReplyAccepted(recorder.TagFor(ReaderPurpose::ResultDetails), d,
                                   protocol::EncodeReply(d), 1, 1);
            whenSettled([] { return QStringLiteral("details"); });
        } else if (command == "status") {
            whenSettled([&] {
                return QStringLiteral("unsaved %1 waiting %2")
                    .arg(recorder.Unsaved())
                    .arg(status.waiting);
            });
        }
    };
    std::thread reader([&app, &run] {
        std::string line;
        while (std::getline(std::cin, line))
            QMetaObject::invokeMethod(
                &app, [&run, line] { run(line); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int code = app.exec();
    reader.join();
    return code;
}
