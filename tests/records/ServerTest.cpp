// A centre's PostgreSQL server as stations meet it: opening tells a server that is away
// from one that refuses (and says why, in Polish), accounts get only what their rights allow,
// stations opening a new database at once create its tables once, a restarted or killed
// server is simply connected to again, two stations changing one examinee end with the later
// change, and the connection can be TLS with the server's certificate checked.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engines.h"
#include "Samples.h"
#include "records/ExaminationStore.h"
#include "records/Schema.h"

using namespace tarvolin;
using namespace tarvolin::records;
using namespace tarvolin::records::samples;
using engines::Server;
using engines::ServerLocation;

// Qt Test keeps table cells by metatype, so a Kind can go through addColumn and QFETCH once it is
// declared here. The macro specialises a Qt template and has to stand at global scope, hence the
// full name; the Kind alias further down is the same type and shares this declaration.
Q_DECLARE_METATYPE(tarvolin::records::StoreError::Kind)
using Call = std::function<tarvolin::records::Result<void>(tarvolin::records::ExaminationStore&)>;
// Lets the rows of the restart test carry a function as their data.
Q_DECLARE_METATYPE(Call)

namespace {

using Kind = StoreError::Kind;

// Unwraps OpenStore for tests that expect success. A failure goes to the log with its message and
// detail and comes back as null, so the caller's QVERIFY fails with the cause printed above it.
// Tests that expect a refusal call OpenStore themselves, because the kind of error is lost here.
std::unique_ptr<ExaminationStore> Open(const QString& location, const StoreOptions& options = {}) {
    Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location, options);
    if (!store) {
        qWarning("%s: %s", qPrintable(store.error().message), qPrintable(store.error().detail));
        return nullptr;
    }
    return std::move(store).value();
}

// A new database on the shared server, made by the superuser.
QString NewDatabase(const std::string& name, const std::string& extra = "") {
    // PostgreSQL accepts an encoding and locale that differ from the default template's when the
    // copy is made from template0. The name is spliced in unquoted, so it must be a plain
    // lower-case identifier, and it must be new: the tests share one server and its databases
    // outlive the test that made them.
    if (!Server().Sql("CREATE DATABASE " + name +
                      " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'" + extra))
        return {};
    return ServerLocation(Server(), QString::fromStdString(name));
}

}  // namespace

// The tests share one running server and keep apart by database name. A test that stops the server
// has to start it again before it ends, since the next one connects to the same server.
class ServerTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot first and runs none of the tests if it fails, so a server that could
    // not be set up is reported once with its own error text.
    void initTestCase() { QVERIFY2(Server().Ready(), Server().Error().c_str()); }

    void openingTellsAServerAwayFromOneThatRefuses_data() {
        // The number picks the case in the test's switch, so a new row needs a case of its own
        // there.
        QTest::addColumn<int>("situation");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("said");  // a part of the message
        // Plain literals in a QString column are read as UTF-8, so the Polish letters depend on
        // this source being saved in that encoding.
        QTest::newRow("no server there") << 0 << Kind::Unavailable << "nie odpowiada";
        QTest::newRow("no such database") << 1 << Kind::Denied << "nie przyjął połączenia";
        QTest::newRow("no such account") << 2 << Kind::Denied << "nie przyjął połączenia";
        QTest::newRow("an account without rights") << 3 << Kind::Denied << "nie może czytać";
        QTest::newRow("a station's account on a database without tables")
            << 4 << Kind::Denied << "administrator";
        QTest::newRow("a database that is not UTF-8") << 5 << Kind::Foreign << "UTF8";
        QTest::newRow("tables of a newer version") << 6 << Kind::NewerSchema << "nowszej";
        QTest::newRow("another program's tables") << 7 << Kind::Foreign << "innego programu";
        QTest::newRow("a root certificate that is not there")
            << 8 << Kind::Unreadable << "certyfikatu";
    }
    void openingTellsAServerAwayFromOneThatRefuses() {
        QFETCH(int, situation);
        QFETCH(Kind, kind);
        QFETCH(QString, said);
        static int count = 0;
        // The function runs once per row, so the static counter gives each row a fresh name. In a
        // full run the first row gets refusal_1 and situation 3 gets refusal_4, with the account
        // obcy_refusal_4. Accounts belong to the whole server, which is why their names carry the
        // database's.
        const std::string db = "refusal_" + std::to_string(++count);
        QString location;
        switch (situation) {
            case 0: {
                // A socket folder without a server in it.
                QTemporaryDir empty;
                // The slashes of the folder have to be escaped to fit in the host part of the
                // address: /tmp/x becomes %2Ftmp%2Fx, which libpq takes as a socket directory. The
                // port then selects the socket's file name in it.
                location = QStringLiteral("postgresql://postgres@") +
                           QString::fromLatin1(QUrl::toPercentEncoding(empty.path())) +
                           QStringLiteral(":5999/x");
                break;
            }
            // From here on a server does answer, so the expected kind is no longer Unavailable,
            // even though no store can be opened.
            case 1:
                location = ServerLocation(Server(), QStringLiteral("nie_ma_takiej"));
                break;
            case 2:
                location =
                    ServerLocation(Server(), QStringLiteral("postgres"), QStringLiteral("nikt"));
                break;
            case 3: {
                location = NewDatabase(db);
                // The tables must exist before the account without rights connects. Otherwise the
                // row would meet a database without tables, which is situation 4 and has another
                // message.
                QVERIFY(Open(location));  // the tables, made by the superuser
                QVERIFY(Server().Sql("CREATE ROLE obcy_" + db + " LOGIN"));
                location = ServerLocation(Server(), QString::fromStdString(db),
                                          QString::fromStdString("obcy_" + db));
                break;
            }
            case 4:
                location = NewDatabase(db);
                // The account may look into the schema but is not granted the right to create in
                // it. The role is server-wide, while the grant affects the database it is run in,
                // so db is passed as the place to run it.
                QVERIFY(Server().Sql("CREATE ROLE stacja_" + db +
                                         " LOGIN; GRANT USAGE ON SCHEMA"
                                         " public TO stacja_" +
                                         db,
                                     db));
                location = ServerLocation(Server(), QString::fromStdString(db),
                                          QString::fromStdString("stacja_" + db));
                break;
            case 5:
                // NewDatabase fixes the encoding to UTF8, so this row writes its own statement.
                // The C locale goes with any encoding, LATIN2 included.
                QVERIFY(Server().Sql("CREATE DATABASE " + db +
                                     " TEMPLATE template0 ENCODING 'LATIN2' LC_COLLATE 'C'"
                                     " LC_CTYPE 'C'"));
                location = ServerLocation(Server(), QString::fromStdString(db));
                break;
            case 6:
                location = NewDatabase(db);
                QVERIFY(Open(location));
                // An ordinary opening creates the tables first, then the recorded version alone is
                // raised, so nothing else about the database differs from a usable one.
                QVERIFY(Server().Sql("UPDATE schema_version SET version = 99", db));
                break;
            case 7:
                location = NewDatabase(db);
                // One table and no schema_version: the database is neither empty nor ours, and
                // opening has to refuse it instead of adding tables beside the stranger's.
                QVERIFY(Server().Sql("CREATE TABLE accounts (id INTEGER)", db));
                break;
            case 8:
                // The parameters start with a question mark, so this relies on ServerLocation
                // returning an address without any. A certificate file that is missing is expected
                // as Unreadable, apart from Untrusted, which the TLS test expects for a file that
                // exists but belongs to another authority.
                location = ServerLocation(Server(), QStringLiteral("postgres")) +
                           QStringLiteral("?sslmode=verify-full&sslrootcert=/nie/ma/root.crt");
                break;
        }
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location);
        QVERIFY(!store);
        QCOMPARE(store.error().kind, kind);
        QVERIFY2(store.error().message.contains(said), qPrintable(store.error().message));
        // Refusing a newer database must not write to it: a version set back to this program's own
        // would let the next opening through.
        if (situation == 6) {
            std::string version;
            QVERIFY(Server().Sql("SELECT version FROM schema_version", db, &version));
            QCOMPARE(version, std::string("99\n"));  // left as it was
        }
    }

    void anAccountThatMayOnlyReadCannotSave() {
        const QString location = NewDatabase("readonly");
        {
            // The owner's store creates the tables and one examination, and is closed at the end
            // of the block.
            std::unique_ptr<ExaminationStore> owner = Open(location);
            QVERIFY(owner);
            QVERIFY(owner->saveExamination(MakeExamination(1, true)));
        }
        // GRANT ON ALL TABLES covers the tables that exist when it runs, so it has to come after
        // the owner's opening.
        QVERIFY(
            Server().Sql("CREATE ROLE czytelnik LOGIN; GRANT USAGE ON SCHEMA public TO"
                         " czytelnik; GRANT SELECT ON ALL TABLES IN SCHEMA public TO"
                         " czytelnik",
                         "readonly"));
        // Reading rights are enough to open the store; the refusal is expected at the first save.
        std::unique_ptr<ExaminationStore> reader =
            Open(ServerLocation(Server(), QStringLiteral("readonly"), QStringLiteral("czytelnik")));
        QVERIFY(reader);
        QCOMPARE(reader->countHistory({}).value(), 1);
        Result<Saved> saved = reader->saveExamination(MakeExamination(2, true));
        QVERIFY(!saved);
        QCOMPARE(saved.error().kind, Kind::Denied);
        QVERIFY2(saved.error().message.contains(QStringLiteral("uprawnień")),
                 qPrintable(saved.error().message));
        // Still 1: the refused save left no examination behind.
        QCOMPARE(reader->countHistory({}).value(), 1);
        // The refusal left the connection usable.
        QCOMPARE(reader->examination(IdFor("examination", 1)).value(), MakeExamination(1, true));
    }

    void stationsOpeningANewDatabaseAtOnceCreateItsTablesOnce() {
        const QString location = NewDatabase("together");
        constexpr int kStations = 6;
        std::vector<std::unique_ptr<QThread>> threads;
        // Preset to Failed, so a station that never reports does not look like one with a specific
        // refusal.
        std::vector<Kind> outcomes(kStations, Kind::Failed);
        std::vector<bool> opened(kStations, false);
        for (int i = 0; i < kStations; ++i) {
            // The index is captured by value because the loop changes it, the rest by reference,
            // so the vectors and the location must outlive the threads. Each store is opened, used
            // and closed within its own thread.
            threads.emplace_back(QThread::create([&, i] {
                Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location);
                opened[std::size_t(i)] = store.ok();
                if (!store)
                    outcomes[std::size_t(i)] = store.error().kind;
                else
                    (void)store.value()->saveExamination(MakeExamination(i, true));
            }));
        }
        // Started in a loop of their own, after all the threads have been made, so that the
        // openings overlap as much as possible.
        for (auto& t : threads)
            t->start();
        // The results are read after every thread has ended; each wait is limited to a minute, so
        // a deadlock between stations fails the test instead of hanging it.
        for (auto& t : threads)
            QVERIFY(t->wait(60000));
        for (int i = 0; i < kStations; ++i)
            QVERIFY2(opened[std::size_t(i)], qPrintable(QString::number(int(outcomes[i]))));
        std::string rows;
        // A second station creating the tables again would show as a second row here, even if both
        // rows held the same version.
        QVERIFY(Server().Sql("SELECT COUNT(*), MAX(current_version) FROM schema_version",
                             "together", &rows));
        // Sql returns columns parted by a bar and ends the row with a newline, so one row at
        // version 5, say, would read 1|5.
        QCOMPARE(rows, std::to_string(1) + "|" + std::to_string(kSchemaVersion) + "\n");
        // The threads drop the results of their saves, so a lost one is caught here: examinations
        // 0 to 5 must give 6.
        QCOMPARE(Open(location)->countHistory({}).value(), kStations);
    }

    void aServerThatRestartsOrDiesIsConnectedToAgain() {
        const QString location = NewDatabase("restarts");
        // The shared server trades durability for speed; a commit must survive a kill here.
        QVERIFY(Server().Sql("ALTER DATABASE restarts SET synchronous_commit = on"));
        // Opened after the ALTER, because a database's settings apply to sessions begun later.
        // This one store object is kept through all three outages, since its ability to recover is
        // what is tested.
        std::unique_ptr<ExaminationStore> store = Open(location);
        QVERIFY(store);
        QVERIFY(store->saveExamination(MakeExamination(1, true)));

        QVERIFY(Server().Stop());
        // With the server down both a read and a write must report Unavailable, which sets an
        // outage apart from a refusal.
        Result<qint64> away = store->countHistory({});
        QVERIFY(!away);
        QCOMPARE(away.error().kind, Kind::Unavailable);
        QCOMPARE(store->saveExamination(MakeExamination(2, true)).error().kind, Kind::Unavailable);
        QVERIFY(Server().Start());
        // 1 and not 2: the save that failed during the outage was not kept back and carried out
        // later.
        QCOMPARE(store->countHistory({}).value(), 1);

        // Stopped and started again between two calls: the next call does not notice.
        QVERIFY(Server().Stop());
        QVERIFY(Server().Start());
        // The old connection is dead, and the store has had no failed call to learn it from. A
        // write comes first here, so reconnecting is not left to reads.
        Result<Saved> again = store->saveExamination(MakeExamination(2, true));
        QVERIFY2(again, qPrintable(again.error().message + again.error().detail));

        // Killed, with every process of it, between two calls.
        Server().Kill();
        // After a kill PostgreSQL recovers from its write-ahead log on starting. The save
        // confirmed just before must be in it, so the count is 2 and examination 2 reads back
        // whole.
        QVERIFY(Server().Start());
        QCOMPARE(store->countHistory({}).value(), 2);
        QCOMPARE(store->examination(IdFor("examination", 2)).value(), MakeExamination(2, true));
    }

    // After a restart between two calls, whichever call comes first connects again; the
    // examinations' export once did not, and failed until another call had.
    void everyCallConnectsAgainAfterARestart_data() {
        QTest::addColumn<Call>("call");
        // Wraps a walk over rows. Such a call could report success without having delivered
        // anything, so a walk that ends well with no row becomes a failure, while a real error
        // passes through unchanged. The inner function is copied into the returned one because it
        // has to live until the row is run.
        auto all = [](auto each) {
            return [each](ExaminationStore& s) -> Result<void> {
                int rows = 0;
                Result<void> done = each(s, rows);
                if (done && rows == 0)
                    return StoreError::of(Kind::Failed, QStringLiteral("no row"));
                return done;
            };
        };
        QTest::newRow("examinations CSV") << Call(all([](ExaminationStore& s, int& rows) {
            return s.forEachExamination({}, [&rows](const ExaminationRow& x) {
                // Counts examinations that arrive with their details, so a walk that delivers bare
                // rows fails as well.
                rows += int(x.details.has_value());
                return true;
            });
        }));
        QTest::newRow("trials CSV") << Call(all([](ExaminationStore& s, int& rows) {
            // The comma expression counts the row and then returns true.
            return s.forEachTrial({}, [&rows](const TrialRow&) { return ++rows, true; });
        }));
        QTest::newRow("history rows") << Call(all([](ExaminationStore& s, int& rows) {
            return s.forEachHistoryRow({}, [&rows](const HistoryRow&) { return ++rows, true; });
        }));
        // The calls from here on return different types; the declared return type turns each into
        // Result<void>, which drops the value. What is checked is that the call was answered, not
        // what it found.
        QTest::newRow("history page")
            << Call([](ExaminationStore& s) -> Result<void> { return s.historyPage({}, 0, 10); });
        QTest::newRow("one examination") << Call([](ExaminationStore& s) -> Result<void> {
            return s.examination(IdFor("examination", 1));
        });
        QTest::newRow("reference group") << Call([](ExaminationStore& s) -> Result<void> {
            // The programme comes from the same sample that the test saves, so the question
            // concerns a group that has data.
            return s.reference({.program = MakeExamination(1, true).program, .value = 30});
        });
        QTest::newRow("stations") << Call(
            [](ExaminationStore& s) -> Result<void> { return s.stations(); });
        QTest::newRow("examinee search") << Call([](ExaminationStore& s) -> Result<void> {
            return s.findExaminees(QStringLiteral("nowak"), 10);
        });
        QTest::newRow("assignment") << Call([](ExaminationStore& s) -> Result<void> {
            return s.assignExamination(IdFor("examination", 1), QString());
        });
    }
    void everyCallConnectsAgainAfterARestart() {
        QFETCH(Call, call);
        static int n = 0;
        // A database and a store for each row, so no row profits from a connection that an earlier
        // one restored.
        const QString location = NewDatabase("restart_" + std::to_string(++n));
        std::unique_ptr<ExaminationStore> store = Open(location);
        QVERIFY(store);
        // One examinee and one examination give the walks a row to deliver and the single lookups
        // something to find.
        QVERIFY(store->saveExaminee(MakeExaminee(1, QStringLiteral("R-1"))));
        QVERIFY(store->saveExamination(MakeExamination(1, true)));
        QVERIFY(Server().Stop());
        QVERIFY(Server().Start());
        // This must be the first use of the store since the restart. Any call in between would
        // reconnect and hide a call that cannot do so itself.
        const Result<void> answered = call(*store);
        QVERIFY2(answered, qPrintable(answered.error().message + answered.error().detail));
    }

    void twoStationsChangingOneExamineeKeepTheLaterChange() {
        const QString location = NewDatabase("two_stations");
        // Two stores on one database stand for two stations, each with its own connection.
        std::unique_ptr<ExaminationStore> a = Open(location);
        std::unique_ptr<ExaminationStore> b = Open(location);
        QVERIFY(a && b);
        // Both changes below start from this record, so they share its id and differ in what each
        // station altered and when.
        Examinee base = MakeExaminee(1, QStringLiteral("K-7"), QStringLiteral("Nowak"));
        base.changedStation = QStringLiteral("A");
        QVERIFY(a->saveExaminee(base));
        Examination fromA = MakeExamination(1, true);
        fromA.station = QStringLiteral("A");
        fromA.examineeId = base.id;
        Examination fromB = MakeExamination(2, true);
        fromB.station = QStringLiteral("B");
        fromB.examineeId = base.id;

        // B changes the surname later than A, but B's change reaches the server first.
        Examinee byA = base;
        byA.notes = QStringLiteral("zmiana na A");
        // With the base at time t, A's change is dated t + 1000 ms and B's t + 2000 ms. B saves
        // first, so the server holds t + 2000 when A's older change arrives, and arrival order
        // alone would let A win.
        byA.changed.utcMs += 1000;
        Examinee byB = base;
        byB.surname = QStringLiteral("Nowak-Kowalska");
        byB.changed.utcMs += 2000;
        byB.changedStation = QStringLiteral("B");
        QVERIFY(b->saveExaminee(byB));
        QVERIFY(b->saveExamination(fromB));
        // A is told that its change lost. Superseded is a kind of its own, apart from an outage or
        // missing rights.
        QCOMPARE(a->saveExaminee(byA).error().kind, Kind::Superseded);
        // Losing the examinee's change does not stop A from adding an examination for the same
        // person.
        QVERIFY(a->saveExamination(fromA));

        for (ExaminationStore* s : {a.get(), b.get()}) {
            // The whole record is compared, so A's note must be absent: the later change replaces
            // the record and the two are not merged.
            QCOMPARE(s->examineeById(base.id).value(), byB);
            QCOMPARE(s->countHistory({.examineeId = base.id}).value(), 2);
            // A is listed before B although B's examination was saved first.
            QCOMPARE(s->stations().value(), (QStringList{"A", "B"}));
            QCOMPARE(s->countHistory({.station = QStringLiteral("A")}).value(), 1);
        }
    }

    void tlsWithTheServersCertificateChecked() {
        // A server of its own, because the encryption and password rules tested here are set for a
        // whole server.
        test::PostgresServer tls({.tls = true, .durable = false});
        QVERIFY2(tls.Ready(), tls.Error().c_str());
        // The station's account owns the database, so it can create the tables on first opening
        // without being a superuser.
        QVERIFY(
            tls.Sql("CREATE ROLE stacja LOGIN PASSWORD 'haslo-testowe';"
                    " CREATE DATABASE lab OWNER stacja TEMPLATE template0 ENCODING 'UTF8'"
                    " LC_COLLATE 'C' LC_CTYPE 'C'"));
        QTemporaryDir dir;
        const QString passFile = dir.filePath(QStringLiteral("pgpass"));
        auto writePass = [&](const QByteArray& password) {
            QFile file(passFile);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // libpq ignores a password file that group or others can read. The rights are narrowed
            // before the password is written.
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
            // The fields are host, port, database, account and password. The first four have to
            // match the address used below, so the host is localhost in both.
            file.write("localhost:" + QByteArray::number(tls.Port()) + ":lab:stacja:" + password +
                       "\n");
        };
        writePass("haslo-testowe");
        // libpq looks the variable up when it connects, so rewriting the file changes the password
        // for the next opening while the address stays the same and holds no password.
        qputenv("PGPASSFILE", QFile::encodeName(passFile));
        // Ends at sslmode= so that each case below can add its mode and certificate.
        const QString base =
            QStringLiteral("postgresql://stacja@localhost:%1/lab?sslmode=").arg(tls.Port());
        const QString ca = QString::fromStdString(tls.CaFile());

        {
            std::unique_ptr<ExaminationStore> store =
                Open(base + QStringLiteral("verify-full&sslrootcert=") + ca);
            QVERIFY(store);
            QVERIFY(store->saveExamination(MakeExamination(1, true)));
            std::string encrypted;
            // Asks the server itself whether the session is encrypted. The store must still be
            // open, since these views list live sessions; they cover the whole server, so the
            // query can run in the postgres database.
            QVERIFY(
                tls.Sql("SELECT COUNT(*) FROM pg_stat_ssl s JOIN pg_stat_activity a"
                        " USING (pid) WHERE a.usename = 'stacja' AND s.ssl",
                        "postgres", &encrypted));
            QCOMPARE(encrypted, std::string("1\n"));
        }

        // Another authority's root certificate: refused, not taken for a server that is away.
        const QString otherCa = dir.filePath(QStringLiteral("other-ca.crt"));
        QProcess openssl;
        // Makes a valid self-signed certificate that did not sign the server's. The file can be
        // read, so the opening gets as far as checking the server's certificate and fails there.
        openssl.start(
            QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=other-ca",
             "-keyout", dir.filePath(QStringLiteral("other-ca.key")), "-out", otherCa});
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);
        Result<std::unique_ptr<ExaminationStore>> untrusted =
            OpenStore(base + QStringLiteral("verify-full&sslrootcert=") + otherCa);
        QVERIFY(!untrusted);
        QCOMPARE(untrusted.error().kind, Kind::Untrusted);
        QVERIFY(untrusted.error().message.contains(QStringLiteral("certyfikat")));

        // A wrong password, and none at all: the server answers, and refuses.
        writePass("zle-haslo");
        // The right authority is used again, so the certificate passes and the password is the one
        // thing left to refuse.
        QCOMPARE(OpenStore(base + QStringLiteral("verify-full&sslrootcert=") + ca).error().kind,
                 Kind::Denied);
        QFile::remove(passFile);
        QCOMPARE(OpenStore(base + QStringLiteral("verify-full&sslrootcert=") + ca).error().kind,
                 Kind::Denied);
        // Without TLS this server lets no one in.
        writePass("haslo-testowe");
        // The correct password was put back first, so this refusal comes from the missing
        // encryption and not from the login.
        QCOMPARE(OpenStore(base + QStringLiteral("disable")).error().kind, Kind::Denied);
        // The variable belongs to the whole process and would otherwise reach the tests that
        // follow.
        qunsetenv("PGPASSFILE");
    }

    // A server that speaks only plain text is named as such when TLS is asked for (as it is by
    // default for another machine), never taken for one that is away; written out,
    // sslmode=disable reaches it.
    void aServerWithoutTlsIsNamedNotTakenForAway() {
        test::PostgresServer plain({.durable = false, .plainTcp = true});
        QVERIFY2(plain.Ready(), plain.Error().c_str());
        const QString base = QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?sslmode=")
                                 .arg(plain.Port());
        // All three modes insist on encryption and differ in how much of the certificate they
        // check, so a server without TLS has to fail each in the same way.
        for (const char* mode : {"require", "verify-ca", "verify-full"}) {
            Result<std::unique_ptr<ExaminationStore>> refused =
                OpenStore(base + QLatin1String(mode));
            QVERIFY2(!refused, mode);
            QCOMPARE(refused.error().kind, Kind::Untrusted);
            // The message must name the setting that does reach such a server, so the user can act
            // on it.
            QVERIFY2(refused.error().message.contains(QLatin1String("sslmode=disable")),
                     qPrintable(refused.error().message));
        }
        // Same address with another mode: opening and saving now work, which shows that the
        // refusals above were due to the mode alone.
        std::unique_ptr<ExaminationStore> store = Open(base + QStringLiteral("disable"));
        QVERIFY(store);
        QVERIFY(store->saveExamination(MakeExamination(1, true)));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(ServerTest)
#include "ServerTest.moc"
