// The store as the window has it, on real SQLite files: opened after the window asks, said
// once when it does not open, tried again until it does; and the two status lines under the
// examinee group as the examiner reads them.

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include "records/StoreThread.h"
#include "session/StoreSession.h"

using namespace tarvolin;
using session::StatusLine;
using session::StoreSession;

Q_DECLARE_METATYPE(session::StatusLine)

namespace {

constexpr int kPatienceMs = 20000;
constexpr quint32 kRed = 0xFF0000;
constexpr quint32 kNavy = 0x000080;

records::OutboxStatus Outbox(int waiting, int refused = 0, bool away = false,
                             const QString& problem = {}) {
    records::OutboxStatus s;
    s.waiting = waiting;
    s.refused = refused;
    s.serverAway = away;
    s.problem = problem;
    return s;
}

// What else an outbox may hold besides the rows waiting for this database.
records::OutboxStatus Holding(int waiting, int setAside, int elsewhere = 0,
                              const QStringList& elsewhereTo = {}, bool anotherSender = false) {
    records::OutboxStatus s = Outbox(waiting);
    s.setAside = setAside;
    s.elsewhere = elsewhere;
    s.elsewhereTo = elsewhereTo;
    s.anotherSender = anotherSender;
    return s;
}

}  // namespace

class StoreSessionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // What each line says, whether it shows, and in which colour: a refusal or a record set
    // aside needs a person (red), a server away or another database is news (navy); nothing
    // waiting hides the line. The line names the first that applies, the tooltip all, and
    // never a password.
    void statusLines_data() {
        QTest::addColumn<StatusLine>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("inTip");  // "" when the tooltip must be empty
        QTest::addColumn<quint32>("colour");
        QTest::addColumn<QString>("notInTip");
        const QString server = QStringLiteral("postgresql://stacja@serwer.lab/badania");
        const QString file = QStringLiteral("/srv/dane/tarvolin.db");
        QTest::newRow("set aside")
            << StatusLine::outbox(Holding(0, 1)) << QStringLiteral("odłożone, nieczytelne: 1")
            << QStringLiteral("nie są wysyłane") << kRed << QString();
        QTest::newRow("waiting, and set aside")
            << StatusLine::outbox(Holding(2, 1)) << QStringLiteral("oczekuje na wysłanie: 2")
            << QStringLiteral("Odłożone (nie da się odczytać): 1") << kRed << QString();
        QTest::newRow("another database, named")
            << StatusLine::outbox(Holding(0, 0, 3, {server, file}))
            << QStringLiteral("czeka na inną bazę danych: 3")
            << server + QLatin1Char('\n') + QStringLiteral("  ") + file << kNavy << QString();
        QTest::newRow("waiting, and for another database")
            << StatusLine::outbox(Holding(1, 0, 1, {server}))
            << QStringLiteral("oczekuje na wysłanie: 1") << server << kNavy << QString();
        QTest::newRow("a location with a password is not printed")
            << StatusLine::outbox(Holding(0, 0, 1, {QStringLiteral("postgresql://u:tajne@h/db")}))
            << QStringLiteral("czeka na inną bazę danych: 1")
            << QStringLiteral("nie da się odczytać") << kNavy << QStringLiteral("tajne");
        QTest::newRow("another copy sends")
            << StatusLine::outbox(Holding(2, 0, 0, {}, true))
            << QStringLiteral("oczekuje na wysłanie: 2")
            << QStringLiteral("Wysyła je inne okno programu") << kNavy << QString();
        QTest::newRow("nothing unsaved")
            << StatusLine::unsaved(0) << QString() << QString() << kRed << QString();
        QTest::newRow("unsaved") << StatusLine::unsaved(3) << QStringLiteral("NIEZAPISANE: 3")
                                 << QStringLiteral("nie zapisano") << kRed << QString();
        QTest::newRow("nothing waiting")
            << StatusLine::outbox(Outbox(0)) << QString() << QString() << kNavy << QString();
        QTest::newRow("waiting") << StatusLine::outbox(Outbox(2))
                                 << QStringLiteral("oczekuje na wysłanie: 2")
                                 << QStringLiteral("czekają na wysłanie") << kNavy << QString();
        QTest::newRow("server away")
            << StatusLine::outbox(Outbox(1, 0, true)) << QStringLiteral("oczekuje na wysłanie: 1")
            << QStringLiteral("nie odpowiada") << kNavy << QString();
        QTest::newRow("refused, with the server's reason")
            << StatusLine::outbox(Outbox(4, 1, true, QStringLiteral("brak uprawnień")))
            << QStringLiteral("oczekuje na wysłanie: 4")
            << QStringLiteral("Serwer odrzucił 1 z nich: brak uprawnień") << kRed << QString();
    }
    void statusLines() {
        QFETCH(StatusLine, line);
        QFETCH(QString, text);
        QFETCH(QString, inTip);
        QFETCH(quint32, colour);
        QFETCH(QString, notInTip);
        QCOMPARE(line.text, text);
        if (!notInTip.isEmpty())
            QVERIFY2(!line.toolTip.contains(notInTip), qPrintable(line.toolTip));
        QCOMPARE(line.visible(), !text.isEmpty());
        if (inTip.isEmpty())
            QVERIFY(line.toolTip.isEmpty());
        else
            QVERIFY2(line.toolTip.contains(inTip), qPrintable(line.toolTip));
        QCOMPARE(line.colour, colour);
    }

    // A database that cannot be opened (its folder is a file) is said once, with its place,
    // however often it is tried again and whatever fails meanwhile; once it can be made, the
    // next try opens it, says so once, and a failed save is worth a box again.
    void aDatabaseThatDoesNotOpenIsSaidOnceAndTriedAgain() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("dane"));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        StoreSession stores(folder + QStringLiteral("/tarvolin.db"));
        QSignalSpy problems(&stores, &StoreSession::problem);
        QSignalSpy answers(&stores, &StoreSession::openAnswered);
        QSignalSpy opened(&stores, &StoreSession::opened);

        stores.open();
        QVERIFY(answers.wait(kPatienceMs));
        QCOMPARE(answers.last().at(0).toBool(), false);
        QVERIFY(!stores.isOpen());
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems[0][0].toString().contains(QStringLiteral("Urządzenie działa dalej")));
        QVERIFY(problems[0][0].toString().contains(QStringLiteral("dane")));

        stores.saveFailed(QStringLiteral("baza zamknięta"));
        stores.reopen();
        QVERIFY(answers.wait(kPatienceMs));
        QCOMPARE(answers.size(), 2);
        QCOMPARE(problems.size(), 1);
        QCOMPARE(opened.size(), 0);

        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dane")));
        stores.reopen();
        QVERIFY(opened.wait(kPatienceMs));
        QVERIFY(stores.isOpen());
        QCOMPARE(answers.last().at(0).toBool(), true);
        stores.reopen();  // open already: nothing more is asked
        QTest::qWait(50);
        QCOMPARE(answers.size(), 3);
        QCOMPARE(opened.size(), 1);

        stores.saveFailed(QStringLiteral("dysk pełny"));
        QCOMPARE(problems.size(), 2);
        QVERIFY(problems[1][0].toString().contains(QStringLiteral("dysk pełny")));
    }

    // An action taken while the database does not open (a report of what the window holds)
    // keeps its row with its moment, and the row is written once the database opens.
    void anAuditRowWaitsForTheDatabaseToOpen() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("dane"));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        StoreSession stores(folder + QStringLiteral("/tarvolin.db"));
        stores.setActor({QStringLiteral("S1"), QStringLiteral("ewa")});
        QSignalSpy answers(&stores, &StoreSession::openAnswered);
        QSignalSpy opened(&stores, &StoreSession::opened);
        stores.open();
        QVERIFY(answers.wait(kPatienceMs));
        std::optional<records::Result<void>> kept;
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        stores.appendAudit(QStringLiteral("report_printed"), QStringLiteral("x-1"), QString(),
                           QStringLiteral("stron: 2"),
                           [&](const records::Result<void>& r) { kept = r; });
        QVERIFY(QTest::qWaitFor([&] { return kept.has_value(); }, kPatienceMs));
        QVERIFY(!kept->ok());  // not written yet

        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dane")));
        stores.reopen();
        QVERIFY(opened.wait(kPatienceMs));
        std::optional<records::Result<QList<records::AuditRow>>> rows;
        stores.store()->call<QList<records::AuditRow>>(
            this, [](records::ExaminationStore& s) { return s.auditPage({}, 0, 10); },
            [&](const records::Result<QList<records::AuditRow>>& r) { rows = r; });
        QVERIFY(QTest::qWaitFor([&] { return rows.has_value(); }, kPatienceMs));
        QVERIFY(rows->ok());
        QCOMPARE(rows->value().size(), 1);
        const records::AuditRow& row = rows->value().front();
        QCOMPARE(row.action, QStringLiteral("report_printed"));
        QCOMPARE(row.examiner, QStringLiteral("ewa"));
        QCOMPARE(row.examinationId, QStringLiteral("x-1"));
        QVERIFY(row.moment.utcMs >= before && row.moment.utcMs <= before + kPatienceMs);
    }

    // A database that opens is the store every window part then uses; the unsaved count and
    // the outbox reach their lines as they change.
    void anOpenStoreServesAndTellsItsLines() {
        QTemporaryDir dir;
        StoreSession stores(dir.filePath(QStringLiteral("tarvolin.db")));
        QVERIFY(!stores.store());
        QSignalSpy problems(&stores, &StoreSession::problem);
        QSignalSpy opened(&stores, &StoreSession::opened);
        QSignalSpy unsaved(&stores, &StoreSession::unsavedLineChanged);
        QSignalSpy outbox(&stores, &StoreSession::outboxLineChanged);
        stores.open();
        QVERIFY(opened.wait(kPatienceMs));
        QVERIFY(problems.isEmpty());

        std::optional<records::Result<qint64>> counted;
        stores.store()->call<qint64>(
            &stores, [](records::ExaminationStore& s) { return s.countHistory({}); },
            [&](const records::Result<qint64>& r) { counted = r; });
        QVERIFY(QTest::qWaitFor([&] { return counted.has_value(); }, kPatienceMs));
        QVERIFY(counted->ok());
        QCOMPARE(counted->value(), 0);

        stores.setUnsaved(2);
        QCOMPARE(unsaved.last().at(0).value<StatusLine>().text, QStringLiteral("NIEZAPISANE: 2"));
        stores.setUnsaved(0);
        QVERIFY(!unsaved.last().at(0).value<StatusLine>().visible());
        stores.setOutboxStatus(Outbox(5));
        QCOMPARE(outbox.last().at(0).value<StatusLine>(), StatusLine::outbox(Outbox(5)));
        QCOMPARE(stores.outboxStatus(), Outbox(5));
    }

    // The CSV is written beside the store's thread, privately and whole; a place it cannot be
    // written answers with why, and leaves nothing there.
    void csvIsWrittenPrivatelyOrSaysWhyNot_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("written");
        QTest::newRow("a new file") << "badania.csv" << true;
        QTest::newRow("a folder that is not there") << "brak/badania.csv" << false;
    }
    void csvIsWrittenPrivatelyOrSaysWhyNot() {
        QFETCH(QString, name);
        QFETCH(bool, written);
        QTemporaryDir dir;
        StoreSession stores(dir.filePath(QStringLiteral("tarvolin.db")));
        QSignalSpy opened(&stores, &StoreSession::opened);
        stores.open();
        QVERIFY(opened.wait(kPatienceMs));
        const QString path = dir.filePath(name);
        std::optional<records::Result<qint64>> answer;
        stores.writeCsv({}, false, path, [&](const records::Result<qint64>& r) { answer = r; });
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, kPatienceMs));
        QCOMPARE(answer->ok(), written);
        QCOMPARE(QFile::exists(path), written);
        if (written) {
            QCOMPARE(answer->value(), 0);
            QCOMPARE(QFile::permissions(path) & ~(QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadUser | QFile::WriteUser),
                     QFile::Permissions());
        } else {
            QVERIFY(!answer->error().message.isEmpty());
        }
    }

    // Without a database nothing is opened or said.
    void withoutADatabaseNothingOpens() {
        StoreSession stores(std::nullopt);
        QSignalSpy answers(&stores, &StoreSession::openAnswered);
        stores.open();
        stores.reopen();
        QTest::qWait(50);
        QVERIFY(!stores.store());
        QVERIFY(answers.isEmpty());
    }
};

QTEST_GUILESS_MAIN(StoreSessionTest)
#include "StoreSessionTest.moc"
