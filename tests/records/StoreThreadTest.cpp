// A store on its own thread: calls run there in order, answers come back on the caller's
// thread, a receiver that is gone gets nothing (and nothing crashes), and closing runs
// what was still queued.

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>

#include "Samples.h"
#include "records/StoreThread.h"

using namespace tarvolin::records;
using namespace tarvolin::records::samples;

using Write = std::function<Result<void>(ExaminationStore&)>;
// Registers the alias with Qt's meta types, so that a write can sit in a data table column and be
// taken out again by QFETCH.
Q_DECLARE_METATYPE(Write)

namespace {

// Wraps a save as a Write. The examination is captured by value because the lambda runs later, on
// the store's thread, when the caller's sample may be gone. The Saved value is dropped and the
// error kept, so a save has the same result type as assigning or deleting.
Write Saving(Examination x) {
    return [x](ExaminationStore& s) -> Result<void> {
        Result<Saved> saved = s.saveExamination(x);
        return saved ? Result<void>() : Result<void>(saved.error());
    };
}

// Works on its own copy, so the sample passed in keeps the examinee it had.
Examination Of(Examination x, const QString& examineeId) {
    x.examineeId = examineeId;
    return x;
}

}  // namespace

// Each test drives its own StoreThread over a database file in a fresh folder. A call names a
// receiver, the work to run with the store, and a callback for the answer. The answers need this
// thread's event loop, so the tests wait with qWaitFor or the QTRY macros and do not block.
class StoreThreadTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Set by init() before each test function and each data row, so no row sees another's records.
    QString path_;

    // Opens the store on `thread` and waits for the answer.
    bool OpenOn(StoreThread& thread, const QString& path) {
        // Empty means no answer yet, which keeps a late answer apart from a failed open.
        std::optional<Result<void>> answer;
        thread.open(path, {}, this, [&answer](Result<void> r) { answer = r; });
        // Waiting here runs the event loop, and the answer is delivered through it. False comes
        // back both when ten seconds pass without an answer and when the open itself fails.
        if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, 10000))
            return false;
        return answer->ok();
    }

private slots:
    void init() {
        // Qt Sql warns when a connection is used or removed on the wrong thread.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // Replacing the pointer destroys the previous folder object, which removes the old
        // database from disk.
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = dir_->filePath(QStringLiteral("tarvolin.db"));
    }

    void answersComeBackOnTheCallersThreadInOrder() {
        StoreThread thread;
        QVERIFY(OpenOn(thread, path_));
        // Written on the store's thread and read here, hence atomic; shared, so it lives as long
        // as any lambda that holds it.
        auto workers = std::make_shared<std::atomic<QThread*>>(nullptr);
        QList<int> answered;
        // The twenty saves are sent without waiting in between, so their order is put to the test.
        for (int n = 0; n < 20; ++n) {
            thread.call<bool>(
                this,
                [n, workers](ExaminationStore& s) -> Result<bool> {
                    workers->store(QThread::currentThread());
                    Result<void> saved = s.saveExamination(MakeExamination(n, n % 2 == 0));
                    return saved ? Result<bool>(true) : Result<bool>(saved.error());
                },
                [&answered, n, this](Result<bool> r) {
                    // The receiver is this object, so the answer has to run on the thread this
                    // object lives on.
                    QCOMPARE(QThread::currentThread(), this->thread());
                    QVERIFY(r);
                    // No lock is needed: the callback and the test body run on the same thread.
                    answered << n;
                });
        }
        // Stays -1 until the answer comes; -2 marks a failed count, so the two can be told apart
        // in the failure message.
        qint64 count = -1;
        thread.call<qint64>(
            this, [](ExaminationStore& s) { return s.countHistory({}); },
            [&count](Result<qint64> r) { count = r.ok() ? r.value() : -2; });
        // The count was sent last. Since calls run and answer in order, its answer means the
        // twenty before it have been answered too.
        QTRY_COMPARE_WITH_TIMEOUT(count, 20, 10000);
        QCOMPARE(answered.size(), 20);
        for (int n = 0; n < 20; ++n)
            QCOMPARE(answered[n], n);
        QVERIFY(workers->load() != nullptr);
        QVERIFY(workers->load() != QThread::currentThread());
    }

    void eachOpenAnnouncesItsOutbox() {
        StoreThread thread;
        // The spy has to exist before the open, or the first announcement could be missed.
        QSignalSpy announced(&thread, &StoreThread::outboxChanged);
        QVERIFY(OpenOn(thread, path_));
        // Waits, because the signal need not have arrived by the time the open's answer has.
        QTRY_COMPARE_WITH_TIMEOUT(announced.size(), 1, 10000);
        // A file has no server to wait for.
        QCOMPARE(announced[0][0].value<OutboxStatus>(), OutboxStatus{});
        QVERIFY(OpenOn(thread, dir_->filePath(QStringLiteral("inny.db"))));
        QTRY_COMPARE_WITH_TIMEOUT(announced.size(), 2, 10000);
    }

    // Every committed write says what it changed before its own answer arrives; a refused
    // one says nothing.
    void eachCommittedWriteSaysWhatChanged_data() {
        QTest::addColumn<Write>("write");
        QTest::addColumn<int>("kind");  // -1: nothing announced
        QTest::addColumn<QString>("examinationId");
        QTest::addColumn<QString>("examineeId");
        using K = StoreChange::Kind;
        // The test body stores examinee 1 and examination 1 before the write runs; examination 2
        // and examinee 99 are not stored, which is what makes the refusals below happen.
        const QString anna = IdFor("examinee", 1);
        const QString first = IdFor("examination", 1);  // stored, Anna's
        const QString second = IdFor("examination", 2);
        const QString nobody = IdFor("examinee", 99);
        QTest::newRow("new examination")
            << Saving(MakeExamination(2, true)) << int(K::ExaminationSaved) << second << QString();
        // Examination 1 is already stored, so saving it again makes a new version, and the change
        // names its examinee.
        QTest::newRow("new version, assigned") << Saving(Of(MakeExamination(1, true), anna))
                                               << int(K::ExaminationSaved) << first << anna;
        // The ids are captured by copy, because the write runs long after this data function has
        // returned.
        QTest::newRow("assigned") << Write([=](ExaminationStore& s) {
            return s.assignExamination(first, anna);
        }) << int(K::ExaminationAssigned)
                                  << first << anna;
        QTest::newRow("detached") << Write([=](ExaminationStore& s) {
            return s.assignExamination(first, QString());
        }) << int(K::ExaminationAssigned)
                                  << first << QString();
        // The change still names the examinee the examination belonged to, although the
        // examination is gone.
        QTest::newRow("deleted") << Write([=](ExaminationStore& s) {
            return s.deleteExamination(first);
        }) << int(K::ExaminationDeleted)
                                 << first << anna;
        QTest::newRow("examinee changed") << Write([](ExaminationStore& s) {
            return s.saveExaminee(
                MakeExaminee(1, QStringLiteral("A-1"), QStringLiteral("Kowalska")));
        }) << int(K::ExamineeSaved) << QString()
                                          << anna;
        QTest::newRow("refused: examinee unknown")
            << Saving(Of(MakeExamination(2, true), nobody)) << -1 << QString() << QString();
        QTest::newRow("refused: examination unknown")
            << Write([=](ExaminationStore& s) { return s.assignExamination(second, anna); }) << -1
            << QString() << QString();
        QTest::newRow("refused: nothing to delete")
            << Write([=](ExaminationStore& s) { return s.deleteExamination(second); }) << -1
            << QString() << QString();
        // "a-1" differs from the stored "A-1" in case alone and belongs to another examinee, so
        // the refusal shows that codes are compared without regard to case.
        QTest::newRow("refused: code taken") << Write([](ExaminationStore& s) {
            return s.saveExaminee(MakeExaminee(3, QStringLiteral("a-1")));
        }) << -1 << QString() << QString();
    }
    void eachCommittedWriteSaysWhatChanged() {
        QFETCH(Write, write);
        QFETCH(int, kind);
        QFETCH(QString, examinationId);
        QFETCH(QString, examineeId);
        {
            // The records are prepared through a store opened directly. It is closed at the end of
            // the block, before the thread opens the same file.
            Result<std::unique_ptr<ExaminationStore>> store = OpenStore(path_);
            QVERIFY(store);
            // The examinee goes first, since an examination of an unknown examinee is refused.
            QVERIFY(store.value()->saveExaminee(MakeExaminee(1, QStringLiteral("A-1"))));
            QVERIFY(
                store.value()->saveExamination(Of(MakeExamination(1, true), IdFor("examinee", 1))));
        }
        StoreThread thread;
        QVERIFY(OpenOn(thread, path_));
        QStringList order;
        QList<StoreChange> changes;
        // With this object as context the slot runs on the test's thread, the same as the answer,
        // so both can append to the same list and show which came first.
        connect(&thread, &StoreThread::changed, this, [&](const StoreChange& change) {
            changes << change;
            order << QStringLiteral("changed");
        });
        bool answered = false;
        thread.call<bool>(
            this,
            [write](ExaminationStore& s) -> Result<bool> {
                Result<void> r = write(s);
                return r ? Result<bool>(true) : Result<bool>(r.error());
            },
            [&](Result<bool> r) {
                // A row with kind -1 expects the write to fail; the others expect it to succeed.
                QCOMPARE(r.ok(), kind >= 0);
                answered = true;
                order << QStringLiteral("answer");
            });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        // Runs the event loop a little longer, so that a stray or second announcement arriving
        // after the answer is counted as well.
        QTest::qWait(20);
        if (kind < 0) {
            QCOMPARE(changes.size(), 0);
            return;
        }
        // The exact list also rules out a second announcement.
        QCOMPARE(order, QStringList({QStringLiteral("changed"), QStringLiteral("answer")}));
        QCOMPARE(changes.front(),
                 (StoreChange{StoreChange::Kind(kind), examinationId, examineeId}));
    }

    void aFailedOpenIsTheAnswerToEveryCall() {
        StoreThread thread;
        // Before any open.
        std::optional<StoreError::Kind> kind;
        thread.call<qint64>(
            this, [](ExaminationStore& s) { return s.countHistory({}); },
            [&kind](Result<qint64> r) {
                // An unexpected success is recorded as Failed, a kind neither comparison below
                // expects, so it cannot pass unnoticed.
                kind = r.ok() ? StoreError::Kind::Failed : r.error().kind;
            });
        QTRY_VERIFY_WITH_TIMEOUT(kind.has_value(), 10000);
        QCOMPARE(*kind, StoreError::Kind::Unavailable);

        QFile garbage(path_);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // 8192 bytes of "x" make a file that exists and can be read but is no database.
        garbage.write(QByteArray(8192, 'x'));
        garbage.close();
        QVERIFY(!OpenOn(thread, path_));
        // Cleared, or the wait below would end at once on the first call's answer.
        kind.reset();
        thread.call<qint64>(
            this, [](ExaminationStore& s) { return s.countHistory({}); },
            [&kind](Result<qint64> r) {
                kind = r.ok() ? StoreError::Kind::Failed : r.error().kind;
            });
        QTRY_VERIFY_WITH_TIMEOUT(kind.has_value(), 10000);
        // Not Unavailable as before any open: the call now reports why the open failed.
        QCOMPARE(*kind, StoreError::Kind::Corrupt);

        // Opening another file puts the thread back to work.
        QVERIFY(OpenOn(thread, dir_->filePath(QStringLiteral("inny.db"))));
    }

    void aReceiverThatIsGoneGetsNothing() {
        StoreThread thread;
        QVERIFY(OpenOn(thread, path_));
        auto delivered = std::make_shared<std::atomic<int>>(0);
        auto started = std::make_shared<std::atomic<bool>>(false);
        // Gone while its call is queued, and gone while its call runs.
        auto* queued = new QObject;
        auto* running = new QObject;
        // This call goes first and holds the store's thread for 200 ms, which keeps the second one
        // in the queue while its receiver is deleted.
        thread.call<bool>(
            running,
            [started](ExaminationStore&) -> Result<bool> {
                started->store(true);
                QThread::msleep(200);
                return true;
            },
            [delivered](Result<bool>) { ++*delivered; });
        thread.call<bool>(
            queued, [](ExaminationStore&) -> Result<bool> { return true; },
            [delivered](Result<bool>) { ++*delivered; });
        delete queued;
        // Once the flag is set the work has begun, so the receiver is deleted while its call is
        // sleeping.
        QTRY_VERIFY_WITH_TIMEOUT(started->load(), 10000);
        delete running;
        // A later call's answer arrives after theirs would have.
        bool last = false;
        thread.call<bool>(
            this, [](ExaminationStore&) -> Result<bool> { return true; },
            [&last](Result<bool>) { last = true; });
        QTRY_VERIFY_WITH_TIMEOUT(last, 10000);
        QCOMPARE(delivered->load(), 0);
    }

    void closingRunsWhatWasQueued() {
        {
            StoreThread thread;
            // Neither the open nor the saves have a receiver, and nothing waits for them; the
            // block's end closes the thread straight away.
            thread.open(path_);
            for (int n = 0; n < 10; ++n) {
                thread.call<bool>(
                    nullptr,
                    [n](ExaminationStore& s) -> Result<bool> {
                        Result<void> saved = s.saveExamination(MakeExamination(n, true));
                        return saved ? Result<bool>(true) : Result<bool>(saved.error());
                    },
                    [](Result<bool>) {});
            }
        }  // closed at once, with the saves still queued
        // A separate store reads the file afresh, so the count covers what really reached the
        // disk.
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(path_);
        QVERIFY(store);
        QCOMPARE(store.value()->countHistory({}).value(), 10);
    }
};

// No windows are needed, but the queued answers need an application object with an event loop.
QTEST_GUILESS_MAIN(StoreThreadTest)
#include "StoreThreadTest.moc"
