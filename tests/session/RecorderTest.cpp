// Filing and saving without the window, on a real SQLite file: the cases the device workflow
// reaches only by bad luck in timing. Details whose summary is still unsaved travel with it,
// also when they join it while its save is on the way; details whose record was deleted
// meanwhile stand alone; nothing is lost on the way.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "protocol/FrameBuilder.h"
#include "records/ExaminationStore.h"
#include "records/StoreThread.h"
#include "session/ExaminationRecorder.h"

using namespace tarvolin;
using namespace tarvolin::session;
using records::AttributionFlag;

namespace {

constexpr int kPatienceMs = 20000;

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

class Fixture {
public:
    Fixture()
        : path(dir.filePath(QStringLiteral("tarvolin.db"))),
          recorder({QStringLiteral("Stanowisko"), QStringLiteral("lab")}) {
        bool opened = false;
        store.open(path, {.busyTimeoutMs = 300, .createMissing = true}, &recorder,
                   [&](const records::Result<void>& r) { opened = r.ok(); });
        (void)QTest::qWaitFor([&] { return opened; }, kPatienceMs);
        recorder.SetStore(&store);
        other = records::OpenStore(path).value();
    }
    bool Settled() {
        return QTest::qWaitFor([&] { return !recorder.Busy(); }, kPatienceMs);
    }
    // START and its summary, as the window reports them.
    void Examination() {
        recorder.ParametersSent(2, 3);
        recorder.StartPressed(1, 1, {}, QStringLiteral("COM1"));
        recorder.ReplyAccepted(recorder.TagFor(ReaderPurpose::Start), kSummary,
                               protocol::EncodeReply(kSummary), 1, 1);
    }
    void Details() {
        const protocol::ResultDetails d = SomeDetails();
        recorder.ReplyAccepted(recorder.TagFor(ReaderPurpose::ResultDetails), d,
                               protocol::EncodeReply(d), 1, 1);
    }
    QList<records::Examination> All() {
        QList<records::Examination> all;
        QStringList ids;
        (void)other->forEachHistoryRow({}, [&](const records::HistoryRow& r) {
            ids << r.id;
            return true;
        });
        for (const QString& id : ids)
            all << other->examination(id).value();
        return all;
    }

    QTemporaryDir dir;
    QString path;
    records::StoreThread store;
    ExaminationRecorder recorder;
    std::unique_ptr<records::ExaminationStore> other;  // another station on the same file
};

}  // namespace

class RecorderTest : public QObject {
    Q_OBJECT
private slots:
    // The summary's save fails (another program holds the database); the details that follow
    // join the record still waiting here, and one save later it is whole in the store.
    void detailsJoinASummaryNotYetSaved() {
        Fixture fx;
        QSignalSpy failed(&fx.recorder, &ExaminationRecorder::saveFailed);
        QProcess holder;
        holder.start(QStringLiteral(TARVOLIN_PROBE), {QStringLiteral("hold"), fx.path});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

        fx.Examination();
        fx.Details();
        QVERIFY(fx.Settled());
        QCOMPARE(failed.size(), 1);  // told once, not once per try
        QCOMPARE(fx.recorder.Unsaved(), 1);

        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        fx.recorder.RetryNow();
        QVERIFY(fx.Settled());
        QCOMPARE(fx.recorder.Unsaved(), 0);
        const QList<records::Examination> all = fx.All();
        QCOMPARE(all.size(), 1);
        QVERIFY(all[0].summary && all[0].details);
        QCOMPARE(all[0].details->results, SomeDetails());
        QCOMPARE(all[0].attribution, records::Attribution());
    }

    // The summary's save fails, is tried again at once, and the details join it while that
    // second try is on its way: the version with the details is saved after it answers.
    void detailsJoiningASaveOnItsWayAreSavedAfterIt() {
        Fixture fx;
        QProcess holder;
        holder.start(QStringLiteral(TARVOLIN_PROBE), {QStringLiteral("hold"), fx.path});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        // Between the summary's failed answer and the details' answer.
        QObject::connect(&fx.recorder, &ExaminationRecorder::saveFailed, &fx.recorder, [&] {
            holder.closeWriteChannel();
            (void)holder.waitForFinished(30000);
            fx.recorder.RetryNow();
        });

        fx.Examination();
        fx.Details();
        QVERIFY(fx.Settled());
        QCOMPARE(holder.state(), QProcess::NotRunning);
        QCOMPARE(fx.recorder.Unsaved(), 0);
        const QList<records::Examination> all = fx.All();
        QCOMPARE(all.size(), 1);
        QVERIFY(all[0].summary);
        QVERIFY(all[0].details);
        QCOMPARE(all[0].details->results, SomeDetails());
    }

    // Another station deletes the record between its summary and its details: the details
    // are kept as a record of their own, flagged, and the deleted one stays deleted.
    void detailsOfADeletedRecordStandAlone() {
        Fixture fx;
        fx.Examination();
        QVERIFY(fx.Settled());
        const QList<records::Examination> saved = fx.All();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0].program, 2);
        QVERIFY(fx.other->deleteExamination(saved[0].id).ok());

        fx.Details();
        QVERIFY(fx.Settled());
        QCOMPARE(fx.recorder.Unsaved(), 0);
        const QList<records::Examination> all = fx.All();
        QCOMPARE(all.size(), 1);
        QVERIFY(all[0].id != saved[0].id);
        QVERIFY(!all[0].summary);
        QVERIFY(all[0].attribution & AttributionFlag::DetailsWithoutSummary);
        QCOMPARE(all[0].program, 2);
    }

    // A frame START dropped may begin with the tail of an older one: the summary after it is
    // still found, and filed as the cancelled examination's.
    void aSummaryBehindOtherBytesIsFound() {
        Fixture fx;
        fx.recorder.ParametersSent(4, 5);
        fx.recorder.StartPressed(1, 1, {}, QStringLiteral("COM1"));
        fx.recorder.WaitCancelled();
        fx.recorder.StartPressed(1, 1, {}, QStringLiteral("COM1"));
        std::vector<std::uint8_t> dropped = {0x00, 0x12, 0xFF, 0x00};
        const protocol::WireBytes wire = protocol::EncodeReply(kSummary);
        dropped.insert(dropped.end(), wire.begin(), wire.end());
        fx.recorder.StaleInputDropped(dropped, 1, 1);
        QVERIFY(fx.Settled());
        const QList<records::Examination> all = fx.All();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all[0].summary->values, kSummary);
        QCOMPARE(all[0].summary->frame,
                 QByteArray(reinterpret_cast<const char*>(wire.data()), qsizetype(wire.size())));
        QCOMPARE(all[0].program, 4);
        QCOMPARE(all[0].attribution, records::Attribution(AttributionFlag::ArrivedAfterCancel));

        // Bytes that hold no whole reply leave nothing behind.
        fx.recorder.StaleInputDropped({0xFF, 0xFF, 0x00, 0xFF, 50, 1, 2}, 1, 1);
        QVERIFY(fx.Settled());
        QCOMPARE(fx.All().size(), 1);
    }

    // A summary the new START's reader takes right after START dropped the line's bytes,
    // while an earlier START was cancelled: no examination ends that soon, so it is the
    // cancelled one's, kept unassigned and flagged, never the new examinee's. One that comes
    // later, or with nothing cancelled (a device that answers at once), is START's own.
    void aSummaryTooSoonAfterStartIsTheCancelledOnes_data() {
        QTest::addColumn<bool>("cancelledBefore");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("theCancelledOnes");
        QTest::newRow("at once, a START cancelled") << true << 0 << true;
        QTest::newRow("later, a START cancelled")
            << true << ExaminationRecorder::kSoonestSummaryMs + 100 << false;
        QTest::newRow("at once, nothing cancelled") << false << 0 << false;
    }
    void aSummaryTooSoonAfterStartIsTheCancelledOnes() {
        QFETCH(bool, cancelledBefore);
        QFETCH(int, afterMs);
        QFETCH(bool, theCancelledOnes);
        Fixture fx;
        records::Examinee first;
        first.id = records::NewRecordId();
        first.code = QStringLiteral("A-1");
        records::Examinee next = first;
        next.id = records::NewRecordId();
        next.code = QStringLiteral("B-2");
        QVERIFY(fx.other->saveExaminee(first));
        QVERIFY(fx.other->saveExaminee(next));

        fx.recorder.ParametersSent(2, 3);
        if (cancelledBefore) {
            fx.recorder.StartPressed(1, 1, first.id, QStringLiteral("COM1"));
            fx.recorder.WaitCancelled();
        }
        fx.recorder.StartPressed(1, 1, next.id, QStringLiteral("COM1"));
        fx.recorder.StaleInputDropped({}, 1, 1);  // the line was quiet
        QTest::qWait(afterMs);
        fx.recorder.ReplyAccepted(fx.recorder.TagFor(ReaderPurpose::Start), kSummary,
                                  protocol::EncodeReply(kSummary), 1, 1);
        QVERIFY(fx.Settled());
        const QList<records::Examination> all = fx.All();
        QCOMPARE(all.size(), 1);
        QVERIFY(all[0].summary);
        if (theCancelledOnes) {
            QCOMPARE(all[0].examineeId, QString());
            QVERIFY(all[0].attribution & AttributionFlag::ArrivedAfterCancel);
            QVERIFY(all[0].attribution & AttributionFlag::Doubtful);
            // The new START still waits for its own summary.
            QTest::qWait(ExaminationRecorder::kSoonestSummaryMs);
            fx.recorder.ReplyAccepted(fx.recorder.TagFor(ReaderPurpose::Start), kSummary,
                                      protocol::EncodeReply(kSummary), 1, 1);
            QVERIFY(fx.Settled());
            QStringList examinees;
            for (const records::Examination& x : fx.All())
                examinees << x.examineeId;
            examinees.sort();
            QCOMPARE(examinees, QStringList({QString(), next.id}));
        } else {
            QCOMPARE(all[0].examineeId, next.id);
            QCOMPARE(all[0].attribution, records::Attribution());
        }
    }

    // What the window shows is told with each reply filed: the summary's record, then the
    // same record with its details; a reply no reader waited for as a record of its own; not
    // what START drops from the line, which is never shown.
    void eachReplyFiledIsTold() {
        Fixture fx;
        QList<records::Examination> filed;
        QObject::connect(&fx.recorder, &ExaminationRecorder::filed,
                         [&](const records::Examination& x) { filed << x; });
        auto last = [&] { return filed.last(); };
        fx.Examination();
        QCOMPARE(filed.size(), 1);
        const records::Examination summary = last();
        QVERIFY(summary.summary && !summary.details);
        QCOMPARE(summary.program, 2);

        fx.Details();
        QCOMPARE(filed.size(), 2);
        QCOMPARE(last().id, summary.id);
        QCOMPARE(last().started, summary.started);
        QVERIFY(last().summary && last().details);
        QCOMPARE(last().details->results, SomeDetails());

        fx.recorder.StartPressed(1, 1, {}, QStringLiteral("COM1"));
        fx.recorder.WaitCancelled();
        fx.recorder.StaleInputDropped(
            [] {
                const protocol::WireBytes w = protocol::EncodeReply(kSummary);
                return std::vector<std::uint8_t>(w.begin(), w.end());
            }(),
            1, 1);
        QCOMPARE(filed.size(), 2);

        const protocol::ResultDetails d = SomeDetails();
        fx.recorder.ReplyAccepted({}, d, protocol::EncodeReply(d), 1, 1);
        QCOMPARE(filed.size(), 3);
        QVERIFY(last().id != summary.id);
        QVERIFY(!last().summary);
        QVERIFY(last().attribution & AttributionFlag::DetailsWithoutSummary);
        QVERIFY(fx.Settled());
    }
};

QTEST_GUILESS_MAIN(RecorderTest)
#include "RecorderTest.moc"
