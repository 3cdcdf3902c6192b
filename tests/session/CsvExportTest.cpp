// The window's CSV export on a connection and a thread of its own, against a real SQLite file
// (built plainly) or a real PostgreSQL server (built with TARVOLIN_TEST_ON_POSTGRES): the
// store's own thread keeps saving while an export runs, and a cancelled export leaves no file.

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include "records/StoreThread.h"
#include "session/CsvExportJob.h"
#include "session/StoreSession.h"
#include "tests/records/Engines.h"
#include "tests/records/Samples.h"

using namespace tarvolin;
using records::Result;

namespace {

constexpr int kPatienceMs = 60000;
// More than one of the store's batches, so an export held midway has read some already.
constexpr int kExaminations = 300;
constexpr int kHoldAt = 260;

// How an export ended, once it has.
struct Ending {
    std::optional<Result<qint64>> rows;
    bool cancelled = false;
    explicit Ending(session::CsvExportJob& job) {
        QObject::connect(&job, &session::CsvExportJob::finished, &job,
                         [this](const Result<qint64>& r, bool c) {
                             rows = r;
                             cancelled = c;
                         });
    }
    bool wait() {
        return QTest::qWaitFor([this] { return rows.has_value(); }, kPatienceMs);
    }
};

// An export stopped after `at` examinations until the test lets it go on.
struct Hold {
    QSemaphore reached;
    QSemaphore resume;
    int at = kHoldAt;
    std::function<void(qint64)> hook() {
        return [this](qint64 examinations) {
            if (examinations != at)
                return;
            reached.release();
            (void)resume.tryAcquire(1, kPatienceMs);  // never for ever, whatever the test did
        };
    }
};

}  // namespace

class CsvExportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() {
        location_ = records::engines::FreshDatabase();
        QVERIFY2(!location_.isEmpty(), "no database for the test");
        Result<std::unique_ptr<records::ExaminationStore>> store = records::OpenStore(location_);
        QVERIFY2(store.ok(), qPrintable(store.error().message + store.error().detail));
        for (int n = 0; n < kExaminations; ++n)
            QVERIFY(store.value()->saveExamination(records::samples::MakeExamination(n, true)));
    }

    // While an export is held midway, a save through the store's thread is committed and
    // answered, and the history is counted, before the export goes on; the export then ends
    // with a whole file. On the store's own thread the save would wait for the export.
    void aSaveDuringAnExportIsCommittedAtOnce_data() {
        QTest::addColumn<bool>("perTrial");
        QTest::newRow("one row per examination") << false;
        QTest::newRow("one row per stimulus") << true;
    }
    void aSaveDuringAnExportIsCommittedAtOnce() {
        QFETCH(bool, perTrial);
        session::StoreSession stores(location_);
        QSignalSpy opened(&stores, &session::StoreSession::opened);
        stores.open();
        QVERIFY(opened.wait(kPatienceMs));
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("eksport.csv"));

        Hold hold;
        session::CsvExportJob job({location_, {}, {}, perTrial, path});
        job.setBetweenExaminations(hold.hook());
        QSignalSpy progress(&job, &session::CsvExportJob::progress);
        Ending finished(job);
        job.start();
        QVERIFY(hold.reached.tryAcquire(1, kPatienceMs));

        const records::Examination late = records::samples::MakeExamination(kExaminations, true);
        std::optional<Result<records::Saved>> saved;
        stores.store()->call<records::Saved>(
            &stores, [late](records::ExaminationStore& s) { return s.saveExamination(late); },
            [&](const Result<records::Saved>& r) { saved = r; });
        std::optional<Result<qint64>> counted;
        stores.store()->call<qint64>(
            &stores, [](records::ExaminationStore& s) { return s.countHistory({}); },
            [&](const Result<qint64>& r) { counted = r; });
        const bool answered =
            QTest::qWaitFor([&] { return saved.has_value() && counted.has_value(); }, kPatienceMs);
        const bool exportStillHeld = !finished.rows.has_value();
        hold.resume.release();
        QVERIFY2(answered, "the save waited for the export");
        QVERIFY(exportStillHeld);
        QVERIFY2(saved->ok(), qPrintable(saved->error().message + saved->error().detail));
        QCOMPARE(saved->value(), records::Saved::Stored);
        QVERIFY(counted->ok());
        QCOMPARE(counted->value(), kExaminations + 1);

        QVERIFY(finished.wait());
        const Result<qint64>& rows = *finished.rows;
        QVERIFY2(rows.ok(), qPrintable(rows.error().message + rows.error().detail));
        QVERIFY(!finished.cancelled);
        QVERIFY(QFile::exists(path));
        QVERIFY(rows.value() >= (perTrial ? kExaminations * 40 : kExaminations));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last()[1].toLongLong(), kExaminations);  // counted at its start
        QVERIFY(progress.last()[0].toLongLong() <= kExaminations);
    }

    // A cancel midway leaves nothing at the path: no new file, an existing one as it was, no
    // half-written file beside it.
    void aCancelledExportLeavesNoFile_data() {
        QTest::addColumn<bool>("perTrial");
        QTest::addColumn<bool>("fileBefore");
        QTest::newRow("examinations, a new name") << false << false;
        QTest::newRow("stimuli, a new name") << true << false;
        QTest::newRow("examinations, over a file kept as it was") << false << true;
    }
    void aCancelledExportLeavesNoFile() {
        QFETCH(bool, perTrial);
        QFETCH(bool, fileBefore);
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("eksport.csv"));
        if (fileBefore) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("poprzedni\r\n");
        }
        Hold hold;
        hold.at = 10;
        session::CsvExportJob job({location_, {}, {}, perTrial, path});
        job.setBetweenExaminations(hold.hook());
        Ending finished(job);
        job.start();
        QVERIFY(hold.reached.tryAcquire(1, kPatienceMs));
        job.cancel();
        hold.resume.release();
        QVERIFY(finished.wait());
        QVERIFY(!finished.rows->ok());
        QVERIFY(finished.cancelled);
        QVERIFY(!job.running());
        const QStringList left =
            QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        if (fileBefore) {
            QCOMPARE(left, QStringList{QStringLiteral("eksport.csv")});
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("poprzedni\r\n"));
        } else {
            QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
        }
    }

    // The window's way in: one export at a time, and closing the session stops one that
    // runs without leaving its file.
    void theSessionRunsOneExportAndStopsItWhenClosed() {
        QTemporaryDir out;
        const QString first = out.filePath(QStringLiteral("pierwszy.csv"));
        std::optional<Result<qint64>> second;
        {
            session::StoreSession stores(location_);
            QSignalSpy opened(&stores, &session::StoreSession::opened);
            stores.open();
            QVERIFY(opened.wait(kPatienceMs));
            session::CsvExportJob* job =
                stores.writeCsv({}, true, first, [](const Result<qint64>&) {});
            QVERIFY(job);
            QCOMPARE(stores.csvExport(), job);
            QVERIFY(!stores.writeCsv({}, false, out.filePath(QStringLiteral("drugi.csv")),
                                     [&](const Result<qint64>& r) { second = r; }));
            QVERIFY(second && !second->ok());
            QVERIFY(second->error().message.contains(QStringLiteral("trwa")));
        }
        QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size() <= 1);
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("drugi.csv"))));
    }

    // A file written whole through the session leaves its one audit row, by the session's
    // actor, with what was written and its filter; one that could not be written leaves none.
    void aWrittenExportLeavesItsAuditRowAndAFailedOneNone_data() {
        QTest::addColumn<bool>("perTrial");
        QTest::addColumn<int>("program");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("details");  // "" for no row
        QTest::newRow("examinations of everyone") << false << 0 << "badania.csv"
                                                  << "badania: 300";
        QTest::newRow("stimuli of one program") << true << 3 << "bodzce.csv"
                                                << "bodźce: 1360; program 3";
        QTest::newRow("failed: a folder that is not there") << false << 0 << "brak/badania.csv"
                                                            << "";
    }
    void aWrittenExportLeavesItsAuditRowAndAFailedOneNone() {
        QFETCH(bool, perTrial);
        QFETCH(int, program);
        QFETCH(QString, file);
        QFETCH(QString, details);
        QTemporaryDir out;
        session::StoreSession stores(location_);
        stores.setActor({QStringLiteral("Stanowisko 5"), QStringLiteral("ola")});
        QSignalSpy opened(&stores, &session::StoreSession::opened);
        stores.open();
        QVERIFY(opened.wait(kPatienceMs));
        std::optional<Result<qint64>> written;
        QVERIFY(stores.writeCsv({.program = program}, perTrial, out.filePath(file),
                                [&](const Result<qint64>& r) { written = r; }));
        QVERIFY(QTest::qWaitFor([&] { return written.has_value(); }, kPatienceMs));
        QCOMPARE(written->ok(), !details.isEmpty());
        std::optional<Result<QList<records::AuditRow>>> rows;
        stores.store()->call<QList<records::AuditRow>>(
            this,
            [](records::ExaminationStore& s) {
                return s.auditPage({.examiner = QStringLiteral("ola")}, 0, 10);
            },
            [&](const Result<QList<records::AuditRow>>& r) { rows = r; });
        QVERIFY(QTest::qWaitFor([&] { return rows.has_value(); }, kPatienceMs));
        QVERIFY(rows->ok());
        QCOMPARE(rows->value().size(), details.isEmpty() ? 0 : 1);
        if (details.isEmpty())
            return;
        const records::AuditRow& row = rows->value().front();
        QCOMPARE(row.action, QStringLiteral("csv_exported"));
        QCOMPARE(row.station, QStringLiteral("Stanowisko 5"));
        QCOMPARE(row.details, details);
        QVERIFY(row.examinationId.isEmpty() && row.examineeId.isEmpty());
    }

private:
    QString location_;
};

QTEST_GUILESS_MAIN(CsvExportTest)
#include "CsvExportTest.moc"
