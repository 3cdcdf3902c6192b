// A station's results while its server is away, with the recorder in a process of its own
// and a private PostgreSQL server: details that come while the server cannot be read are on
// disk at once, not only in memory, so a station killed then loses nothing; started again, it
// sends them, and the server ends with the examination once, whole, still filed as another
// station filed it meanwhile.

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

#include "records/ExaminationStore.h"
#include "report/CsvExport.h"
#include "tests/support/PostgresServer.h"

using namespace tarvolin;
using records::ExaminationStore;
using records::Examinee;

namespace {

// Bounds every wait on the recorder process and on the outbox. A wait that runs out gives an empty
// line or a failed comparison, so a stuck station fails the test and does not hang it.
constexpr int kPatienceMs = 30000;

// Built on first use and shared by all rows, so one row's stop is felt by the next; init() starts
// it again.
test::PostgresServer& Server() {
    static test::PostgresServer server;
    return server;
}

// Returns an empty string when the database cannot be created. The name goes unquoted into the
// SQL, where PostgreSQL folds it to lower case, but unchanged into the URL, so it must be a plain
// lower-case word such as handoff1. Encoding and locale may differ from the server's defaults only
// when copying template0.
QString NewDatabase(const QString& name) {
    if (!Server().Sql("CREATE DATABASE " + name.toStdString() +
                      " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'"))
        return {};
    // The host part is the folder of the server's socket. Its slashes must be percent-encoded or
    // the first would end the host: /tmp/pg becomes %2Ftmp%2Fpg.
    return QStringLiteral("postgresql://postgres@") +
           QString::fromLatin1(
               QUrl::toPercentEncoding(QString::fromStdString(Server().SocketFolder()))) +
           QLatin1Char(':') + QString::number(Server().Port()) + QLatin1Char('/') + name;
}

// Null when the store does not open; the error is dropped, so callers check the pointer before
// using it.
std::unique_ptr<ExaminationStore> Open(const QString& location,
                                       const records::StoreOptions& options = {}) {
    records::Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location, options);
    return store ? std::move(store).value() : nullptr;
}

Examinee Person(const QString& code) {
    Examinee e;
    e.id = records::NewRecordId();
    e.code = code;
    e.surname = QStringLiteral("Nowak");
    return e;
}

// The station's recorder, driven a line at a time.
class Station {
public:
    // start() does not wait for the process; the first Line() does. The dash stands for no
    // examinee, which the probe turns back into an empty id.
    Station(const QString& location, const QString& outbox, const QString& examinee) {
        process_.start(QStringLiteral(TARVOLIN_RECORDER_PROBE),
                       {location, outbox, examinee.isEmpty() ? QStringLiteral("-") : examinee});
    }
    // Looks at what is already buffered first, because waitForReadyRead() waits for new data and
    // would overlook a line that came with an earlier one. Empty on a timeout or once the process
    // has ended.
    QString Line() {
        if (!process_.canReadLine() && !process_.waitForReadyRead(kPatienceMs))
            return {};
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    // The probe answers only when its recorder is no longer busy, so an answer also means the save
    // behind the command has been answered. Each answer must be read before the next question, or
    // later ones are matched to the wrong command.
    QString Ask(const char* command) {
        process_.write(QByteArray(command) + '\n');
        return Line();
    }
    // Waits for the process to be gone, so that it no longer has the outbox open when the test
    // opens the same file.
    void Kill() {
        process_.kill();  // SIGKILL: no chance to save anything
        process_.waitForFinished(kPatienceMs);
    }

private:
    QProcess process_;
};

// An error gives an empty list, which fails the callers' size checks. Rows are cut at every line
// feed, so the counts hold only while no field contains one.
QList<QByteArray> CsvRows(ExaminationStore& store, bool perTrial) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const report::CsvOutcome o = perTrial ? report::WriteTrialsCsv(store, {}, buffer)
                                          : report::WriteExaminationsCsv(store, {}, buffer);
    if (o.storeError || !o.outputError.isEmpty())
        return {};
    // The feed ending the last row leaves an empty piece after it, which would count as a row.
    QList<QByteArray> rows = buffer.data().split('\n');
    rows.removeAll(QByteArray());
    rows.removeFirst();  // the header
    return rows;
}

}  // namespace

class HandOffTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(Server().Ready(), Server().Error().c_str()); }
    // Runs before each row. A check that fails between Stop() and Start() leaves the test function
    // with the server down, and the next row would then fail too.
    void init() {
        if (!Server().Running())
            QVERIFY(Server().Start());
    }

    void detailsWhileTheServerIsAwaySurviveAKill_data() {
        QTest::addColumn<bool>("examinedSomeone");  // an examinee chosen at START
        QTest::addColumn<QString>("meanwhile");     // what another station does to it
        QTest::newRow("details while away") << true << QString();
        QTest::newRow("reassigned at another station, then details while away")
            << true << QStringLiteral("assign");
        QTest::newRow("assigned at another station, then details while away")
            << false << QStringLiteral("assign");
        QTest::newRow("detached at another station, then details while away")
            << true << QStringLiteral("detach");
    }
    void detailsWhileTheServerIsAwaySurviveAKill() {
        QFETCH(bool, examinedSomeone);
        QFETCH(QString, meanwhile);
        // Static because the function runs once per row: a plain local would ask for handoff1 each
        // time, and the second CREATE DATABASE would fail.
        static int databases = 0;
        const QString location = NewDatabase(QStringLiteral("handoff%1").arg(++databases));
        QVERIFY(!location.isEmpty());
        QTemporaryDir dir;
        const QString outbox = dir.filePath(QStringLiteral("outbox.db"));
        const Examinee chosen = Person(QStringLiteral("A-1"));
        const Examinee other = Person(QStringLiteral("B-2"));
        {
            std::unique_ptr<ExaminationStore> direct = Open(location);
            QVERIFY(direct);
            QVERIFY(direct->saveExaminee(chosen));
            QVERIFY(direct->saveExaminee(other));
        }

        Station station(location, outbox, examinedSomeone ? chosen.id : QString());
        // This line comes unasked and has to be read before the first command, or "summary" would
        // get it as its answer.
        QCOMPARE(station.Line(), QStringLiteral("open ok"));
        const QString summary = station.Ask("summary");
        QVERIFY2(summary.startsWith(QStringLiteral("summary ")), qPrintable(summary));
        const QString id = summary.mid(8);
        // The other station can refile only an examination the server already has, so nothing may
        // be left waiting here.
        QCOMPARE(station.Ask("status"), QStringLiteral("unsaved 0 waiting 0"));  // on the server
        QString expected = examinedSomeone ? chosen.id : QString();
        if (!meanwhile.isEmpty()) {
            std::unique_ptr<ExaminationStore> elsewhere = Open(location);
            QVERIFY(elsewhere);
            // An empty id detaches. The final examinee is thus A-1 when nothing happens meanwhile,
            // B-2 after "assign" and none after "detach".
            expected = meanwhile == QLatin1String("assign") ? other.id : QString();
            QVERIFY(elsewhere->assignExamination(id, expected));
        }

        QVERIFY(Server().Stop());
        QCOMPARE(station.Ask("details"), QStringLiteral("details"));
        // Zero unsaved means the recorder holds nothing in memory alone, and one waiting is the
        // details in the outbox. The kill that follows would lose anything still unsaved.
        QCOMPARE(station.Ask("status"), QStringLiteral("unsaved 0 waiting 1"));  // on disk
        station.Kill();

        // Started again: what it kept reaches the server.
        QVERIFY(Server().Start());
        records::StoreOptions withOutbox;
        withOutbox.outboxPath = outbox;
        std::unique_ptr<ExaminationStore> again = Open(location, withOutbox);
        QVERIFY(again);
        // Polled, since the outbox need not be empty as soon as the store is open.
        QTRY_COMPARE_WITH_TIMEOUT(again->outboxStatus().waiting, 0, kPatienceMs);

        // Opened without the station's outbox path, so what it reads cannot come from that file.
        std::unique_ptr<ExaminationStore> server = Open(location);
        QVERIFY(server);
        const records::Result<records::Examination> stored = server->examination(id);
        QVERIFY(stored);
        QVERIFY(stored.value().summary);
        QVERIFY(stored.value().details);
        // The probe's details hold five entries with five reactions.
        QCOMPARE(int(stored.value().details->results.Count()), 5);
        // The late details must not bring back the examinee chosen at START: in the reassigned row
        // the station began with A-1, yet B-2 has to remain.
        QCOMPARE(stored.value().examineeId, expected);
        // Both views must agree: one row per examination, five per stimulus. An examination stored
        // twice, or counted from both outbox and server, would show as 2.
        for (ExaminationStore* store : {again.get(), server.get()}) {
            QCOMPARE(store->countHistory({}).value(), 1);
            const QList<QByteArray> rows = CsvRows(*store, false);
            QCOMPARE(rows.size(), 1);
            QVERIFY(rows[0].startsWith(id.toUtf8()));
            QCOMPARE(CsvRows(*store, true).size(), 5);
        }
    }
};

QTEST_GUILESS_MAIN(HandOffTest)
#include "HandOffTest.moc"
