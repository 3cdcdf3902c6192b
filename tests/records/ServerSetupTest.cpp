// The administrator's set-up of a centre's server (tools/server/create-database.sh and
// create-station.sh) on a private server: the database and its tables are made, each
// station logs in as itself with only the rights it needs (a table of statements and
// roles), deleting examinations is the centre's choice, running it again is harmless, and a
// backup made with pg_dump restores into a database stations can use.

#include <QHash>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "Engines.h"
#include "Samples.h"
#include "records/ExaminationStore.h"

using namespace tarvolin;
using namespace tarvolin::records;
using namespace tarvolin::records::samples;
using engines::Server;
using engines::ServerLocation;

namespace {

// Runs the set-up scripts through bash, then checks what they did from three sides: catalogue
// queries, an ExaminationStore opened with a station's login, and plain SQL sent under that login.
// The tests share one server, and PostgreSQL roles belong to the whole server, so a station made
// by one test is met again by the next; separate database names keep the scenarios apart. The
// order of the slots matters: theServerNamesTheStationsRole works in the database prawa, which
// aStationsRights fills on its first row, and Qt Test runs slots in the order they are declared.
const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");

// Runs a command; its exit code, with what it printed in `output`.
int Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
        const QStringList& environment = {}) {
    QProcess process;
    // Errors and ordinary output arrive as one stream, so a caller's search and the warning below
    // cover both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each pair is split at its first equals sign only, so a value may contain more of them:
    // "A=b=c" sets A to "b=c".
    for (const QString& pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // False after two minutes, and also when the program could not be started. Both give -1, which
    // no expected exit code equals, and leave `output` untouched.
    if (!process.waitForFinished(120000))
        return -1;
    const QByteArray printed = process.readAll();
    if (output)
        *output = printed;
    // Puts a failing script's own words in the test log. The refusals a test expects, such as exit
    // code 2, are printed here too.
    if (process.exitCode() != 0)
        qWarning("%s", printed.constData());
    // After a crash the exit code means nothing, so it is replaced by -1.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The options both scripts share. The host is the folder of the server's Unix socket. PostgreSQL's
// own tools spell these options differently, so the tests that call them build their own list.
QStringList Where() {
    return {QStringLiteral("--host"),      QString::fromStdString(Server().SocketFolder()),
            QStringLiteral("--port"),      QString::number(Server().Port()),
            QStringLiteral("--superuser"), QStringLiteral("postgres")};
}

// Without --database in `extra` the script makes the database tarvolin, which is also AddStation's
// default. The two macros are string literals supplied by the build and are joined to the path at
// compile time.
int SetUp(const QStringList& extra = {}, QByteArray* output = nullptr) {
    return Run(QStringLiteral("bash"),
               QStringList{QStringLiteral(TARVOLIN_SOURCE "/tools/server/create-database.sh"),
                           QStringLiteral("--migrate"), QStringLiteral(TARVOLIN_MIGRATE)} +
                   Where() + extra,
               output);
}

// The database has to be set up first. The role goes last, as the script's only argument without
// an option name. Returns the script's exit code: 0 also for a station that already exists, 2 for
// a name it refuses.
int AddStation(const QString& role, const QString& database = QStringLiteral("tarvolin"),
               QByteArray* output = nullptr) {
    return Run(QStringLiteral("bash"),
               QStringList{QStringLiteral(TARVOLIN_SOURCE "/tools/server/create-station.sh"),
                           QStringLiteral("--database"), database} +
                   Where() + QStringList{role},
               output);
}

// What a station's own login may run directly, beyond what the store does: the statement
// in a transaction rolled back afterwards, so each leaves the database as it was. "ok:n" with
// the rows it touched, or the server's SQLSTATE.
QString TryAsStation(const QString& database, const QString& sql,
                     const QString& role = QStringLiteral("stanowisko_a")) {
    // A fixed connection name is enough because the connection is removed again before the
    // function returns.
    const QString name = QStringLiteral("as-station");
    QString outcome;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // The last call fills %3 and %4 together in one pass, so text inside the role is not taken
        // for a place marker.
        db.setConnectOptions(QStringLiteral("host='%1' port=%2 user=%3 dbname=%4")
                                 .arg(QString::fromStdString(Server().SocketFolder()))
                                 .arg(Server().Port())
                                 .arg(role, database));
        // A failed login returns the driver's text, which is neither "ok:n" nor a SQLSTATE, so the
        // caller's comparison fails and shows the reason.
        if (!db.open()) {
            outcome = db.lastError().text();
        } else {
            QSqlQuery q(db);
            q.exec(QStringLiteral("BEGIN"));
            // The outcome is read before ROLLBACK runs, because that reuses `q` and replaces both
            // its row count and its error. For a SELECT the count is the number of rows returned.
            if (q.exec(sql))
                outcome = QStringLiteral("ok:%1").arg(q.numRowsAffected());
            else
                outcome = q.lastError().nativeErrorCode();
            q.exec(QStringLiteral("ROLLBACK"));
        }
    }
    // Called outside the block above, once `db` and `q` are gone: Qt warns that a connection is
    // still in use if it is removed while such objects exist.
    QSqlDatabase::removeDatabase(name);
    return outcome;
}

}  // namespace

class ServerSetupTest : public QObject {
    Q_OBJECT

private slots:
    // When this check fails Qt Test runs none of the test functions, so a server that did not
    // start gives one clear error.
    void initTestCase() { QVERIFY2(Server().Ready(), Server().Error().c_str()); }

    void aNewCentreDatabaseWithAStationsRights() {
        QByteArray output;
        QCOMPARE(SetUp({}, &output), 0);
        // The output has to name the script the administrator runs next.
        QVERIFY(output.contains("create-station.sh"));
        QCOMPARE(AddStation(QStringLiteral("stanowisko_a"), QStringLiteral("tarvolin"), &output),
                 0);
        // The output must give the station's location with its role as the user. With
        // sslmode=verify-full libpq checks both the server's certificate and its host name. The
        // last line looked for is psql's command for setting a password.
        QVERIFY(output.contains("postgresql://stanowisko_a@"));
        QVERIFY(output.contains("sslmode=verify-full"));
        QVERIFY(output.contains("\\password stanowisko_a"));
        QCOMPARE(AddStation(QStringLiteral("stanowisko_a")), 0);      // again: harmless
        QCOMPARE(AddStation(QStringLiteral("tarvolin_station")), 2);  // the group is no login
        // A capital letter and a hyphen would force the role's name to be quoted in SQL; the
        // script refuses this one with 2.
        QCOMPARE(AddStation(QStringLiteral("Zla-Nazwa")), 2);
        std::string facts;
        // The result comes back as text, columns separated by "|" and each row ended by a newline.
        // The C collation compares by byte value, and the owner must be tarvolin_owner, not the
        // superuser who ran the script.
        QVERIFY(
            Server().Sql("SELECT pg_encoding_to_char(encoding), datcollate,"
                         " pg_get_userbyid(datdba) FROM pg_database WHERE datname = 'tarvolin'",
                         "postgres", &facts));
        QCOMPARE(facts, std::string("UTF8|C|tarvolin_owner\n"));
        // Ordering inside string_agg makes the list independent of the catalogue's own order. The
        // comparison is exact: a migration that adds a table must add it here, and a table left to
        // another owner fails.
        QVERIFY(
            Server().Sql("SELECT string_agg(tablename || ':' || tableowner, ',' ORDER BY"
                         " tablename) FROM pg_tables WHERE schemaname = 'public'",
                         "tarvolin", &facts));
        QCOMPARE(facts, std::string("audit:tarvolin_owner,examination:tarvolin_owner,"
                                    "examinee:tarvolin_owner,laboratory_setting:tarvolin_owner,"
                                    "norm_band:tarvolin_owner,"
                                    "norm_group:tarvolin_owner,norm_in_use:tarvolin_owner,"
                                    "norm_table:tarvolin_owner,schema_version:tarvolin_owner,"
                                    "stimulus:tarvolin_owner\n"));
        // The group holds the rights and cannot log in; the station's role can.
        QVERIFY(
            Server().Sql("SELECT rolcanlogin FROM pg_roles WHERE rolname ="
                         " 'tarvolin_station'",
                         "postgres", &facts));
        QCOMPARE(facts, std::string("f\n"));

        // From here the work is done under the station's login, so each success also proves that
        // the role was granted what the store needs.
        const QString station =
            ServerLocation(Server(), QStringLiteral("tarvolin"), QStringLiteral("stanowisko_a"));
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(station);
        QVERIFY2(store, qPrintable(store.error().message));
        Examinee e = MakeExaminee(1, QStringLiteral("K-1"));
        QVERIFY(store.value()->saveExaminee(e));
        // The same id with a moment one millisecond later makes this a newer version of the
        // examinee, not a second person.
        e.notes = QStringLiteral("zmiana");
        e.changed.utcMs += 1;
        QVERIFY(store.value()->saveExaminee(e));
        Examination x = MakeExamination(1, true);
        x.examineeId = e.id;
        QVERIFY(store.value()->saveExamination(x));
        QVERIFY(store.value()->saveExamination(MakeExamination(1, true, 10)));  // nothing rewritten
        // The save just before used the same id, but with 10 stimuli and no examinee. Reading back
        // must still give `x` with its 40 stimuli and its examinee.
        QCOMPARE(store.value()->examination(x.id).value(), x);
        // `x` already belongs to `e`; repeating the assignment must succeed all the same.
        QVERIFY(store.value()->assignExamination(x.id, e.id));
        // Norm tables are shared: a station imports, replaces, chooses and removes them.
        const NormTable norms{.name = QStringLiteral("centrum"),
                              .program = 2,
                              .scale = NormScale::Sten,
                              .bands = {{{NormMeasure::Errors}, 0, 3, 7}}};
        // Saved twice under one name: the first call imports the table, the second replaces it.
        QVERIFY(store.value()->saveNormTables({norms}));
        QVERIFY(store.value()->saveNormTables({norms}));
        QVERIFY(store.value()->useNormTable(norms.name));
        // A table is chosen by name but looked up by program; the 2 is the program set in `norms`.
        QCOMPARE(store.value()->normTableInUse(2).value(), norms);
        QVERIFY(store.value()->removeNormTable(norms.name));
        // Deleting is not the stations' to do unless the centre allows it, nor is erasing a
        // person with their examinations; erasing them keeping the examinations is.
        Result<void> deleted = store.value()->deleteExamination(x.id);
        QCOMPARE(deleted.error().kind, StoreError::Kind::Denied);
        // Counted after the refused deletion and before the refused erasure. An equal count
        // afterwards, with the examination still linked to its examinee, shows that the refused
        // erasure left nothing half done; the permitted one must then add exactly one row.
        const qint64 trail = store.value()->countAudit({}).value();
        QCOMPARE(store.value()->eraseExaminee(e.id, false).error().kind, StoreError::Kind::Denied);
        QCOMPARE(store.value()->countAudit({}).value(), trail);
        QCOMPARE(store.value()->examination(x.id).value().examineeId, e.id);
        // The second argument says whether the examinations are kept. With true the examination
        // stays and only its link to the person is emptied.
        QVERIFY(store.value()->eraseExaminee(e.id, true));
        QCOMPARE(store.value()->examination(x.id).value().examineeId, QString());
        QCOMPARE(store.value()->countAudit({}).value(), trail + 1);
        // Nor is changing the tables.
        for (const char* sql : {"CREATE TABLE x (y INTEGER)", "DROP TABLE stimulus",
                                "ALTER TABLE examinee ADD z TEXT",
                                "UPDATE schema_version SET version = 2", "TRUNCATE examination"})
            QCOMPARE(TryAsStation(QStringLiteral("tarvolin"), QString::fromLatin1(sql)),
                     QStringLiteral("42501"));

        // Again, now allowing deletion: nothing made twice, the records kept.
        QCOMPARE(SetUp({QStringLiteral("--allow-delete")}), 0);
        // One, because both saves above used the same id. The store opened before the set-up ran
        // again is still in use, so the new right must reach a station that is already connected.
        QCOMPARE(store.value()->countHistory({}).value(), 1);
        QVERIFY(store.value()->deleteExamination(x.id));
        QCOMPARE(store.value()->countHistory({}).value(), 0);
    }

    // What a station may and may not do, each line with the station's own login, as the
    // README's table says. Station A saved XA (no details yet) and XD (details, examinee E);
    // station B saved XB (no details). Every statement is rolled back after it ran.
    void aStationsRights_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("outcome");
        const QString a = QStringLiteral("stanowisko_a");
        const QString b = QStringLiteral("stanowisko_b");
        // PostgreSQL's SQLSTATE for insufficient privilege. Comparing the code keeps a mistake in
        // the SQL, which gives another code, from passing as a refusal.
        const QString refused = QStringLiteral("42501");
        // %1 takes extra column names and %2 their values, each starting with a comma. Both are
        // empty for the ordinary insert; ", saved_by" with ", 'stanowisko_b'" gives the one that
        // claims another station.
        const QString newExamination = QStringLiteral(
            "INSERT INTO examination (id, station, examiner, port, program, layout, started_ms,"
            " started_offset, finished_ms, finished_offset, finished_date, has_summary,"
            " has_details, tallies_disagree, attribution%1) VALUES ('n1', 'A', 'x', 'COM1', 1, 1,"
            " 0, 0, 0, 0, '2026-01-01', 0, 0, 0, 0%2)");
        // %2 is the stimulus's position, counted from 0. addDetails announces one stimulus, so
        // only 0 fits XA afterwards; XD has 40, at positions 0 to 39, which makes 40 the first one
        // beyond its details.
        const QString stimulus = QStringLiteral(
            "INSERT INTO stimulus VALUES ((SELECT seq FROM examination WHERE id = '%1'), %2, 0,"
            " 50, 0, 0)");
        // The doubled backslash reaches the server as '\x00', PostgreSQL's hexadecimal form of a
        // single zero byte.
        const QString addDetails = QStringLiteral(
            "UPDATE examination SET has_details = 1, duration = 5, stimulus_count = 1,"
            " details_frame = '\\x00' WHERE id = '%1'");
        // Calling a function through SELECT returns one row, so "ok:1" in such lines means that
        // the call was allowed, not that one record changed.
        const QString saveExaminee = QStringLiteral(
            "SELECT tarvolin_save_examinee('%1', 'K-9', 'k-9', '', '', NULL, 0, '', 'k-9',"
            " 1, 0, 'A', 'x')");
        struct Line {
            const char* name;
            QString role;
            QString sql;
            QString outcome;
        };
        // No line sees what another did, because each is rolled back. That is why the stimuli line
        // first sends the details again in its own transaction. "ok:0" differs from a refusal: row
        // security hides the row from the UPDATE, which then succeeds on nothing. Names such as
        // 'XA' and 'E' are replaced by real ids before the statement runs, so they must stand
        // alone between single quotes.
        const Line lines[] = {
            // Its own examinations: added, with stimuli; details added once.
            {"adds an examination", a, newExamination.arg(QString(), QString()), "ok:1"},
            {"adds the details to its own", a, addDetails.arg("XA"), "ok:1"},
            {"adds its own stimuli", a,
             addDetails.arg("XA") + QStringLiteral("; ") + stimulus.arg("XA").arg(0), "ok:1"},
            {"fills in an examinee where none is", a,
             "UPDATE examination SET examinee_id = 'E' WHERE id = 'XA'", "ok:1"},
            {"reads every station's examinations", a, "SELECT id FROM examination", "ok:3"},
            // Never another station's, never twice, never a measurement.
            {"adds details to another's (unseen)", b, addDetails.arg("XA"), "ok:0"},
            {"adds stimuli to another's", b, stimulus.arg("XD").arg(40), refused},
            {"adds stimuli beyond the details", a, stimulus.arg("XD").arg(40), refused},
            {"adds the details again", a, addDetails.arg("XD"), refused},
            {"rewrites a summary value", a, "UPDATE examination SET mean_time = 1", refused},
            {"rewrites the station", a, "UPDATE examination SET station = 'B'", refused},
            {"rewrites another's summary", a,
             "UPDATE examination SET mean_time = 1 WHERE id = 'XB'", refused},
            {"takes an examination from its examinee", a,
             "UPDATE examination SET examinee_id = NULL WHERE id = 'XD'", refused},
            {"claims to be another station", a,
             newExamination.arg(", saved_by", ", 'stanowisko_b'"), refused},
            {"deletes its examination", a, "DELETE FROM examination WHERE id = 'XA'", refused},
            {"deletes another's examination", a, "DELETE FROM examination WHERE id = 'XB'",
             refused},
            {"deletes stimuli", a, "DELETE FROM stimulus", refused},
            {"rewrites a stimulus", a, "UPDATE stimulus SET reaction = 1", refused},
            // People's changes only through the server's functions.
            {"changes an examinee directly", a, "UPDATE examinee SET notes = 'x'", refused},
            {"adds an examinee directly", a,
             "INSERT INTO examinee SELECT 'n', 'n', 'n', '', '', NULL, 0, '', '', 0, 0, ''",
             refused},
            {"deletes an examinee", a, "DELETE FROM examinee", refused},
            {"adds an examinee through the function", a, saveExaminee.arg("N2"), "ok:1"},
            {"assigns another's examination through the function", a,
             "SELECT tarvolin_assign('XB', 'E', 1, 0, 'A', 'x')", "ok:1"},
            {"deletes through the function (not allowed here)", a,
             "SELECT tarvolin_delete_examination('XA', 1, 0, 'A', 'x')", refused},
            {"erases a person keeping the examinations through the function", b,
             "SELECT tarvolin_erase_examinee('E', true, 1, 0, 'B', 'x')", "ok:1"},
            {"marks an examination as kept of someone", a,
             "UPDATE examination SET kept_sex = 1, kept_age = 40 WHERE id = 'XA'", refused},
            {"adds an examination as kept of someone", a, newExamination.arg(", kept_sex", ", 1"),
             refused},
            // The laboratory's settings are the centre's.
            {"sets how long examinations are kept", a,
             "INSERT INTO laboratory_setting VALUES ('retention_years', '5')", "ok:1"},
            // The audit trail: added to, never changed.
            {"adds an audit row", a,
             "INSERT INTO audit (moment_ms, moment_offset, station, examiner, action)"
             " VALUES (1, 0, 'A', 'x', 'report_printed')",
             "ok:1"},
            {"names the server role itself", a,
             "INSERT INTO audit (moment_ms, moment_offset, station, examiner, action,"
             " server_role) VALUES (1, 0, 'A', 'x', 'y', 'stanowisko_b')",
             refused},
            {"rewrites the audit trail", a, "UPDATE audit SET details = ''", refused},
            {"deletes from the audit trail", a, "DELETE FROM audit", refused},
            {"empties the audit trail", a, "TRUNCATE audit", refused},
            // No DDL, no way round the rules.
            {"creates a table", a, "CREATE TABLE x (y INTEGER)", refused},
            {"drops a table", a, "DROP TABLE stimulus", refused},
            {"alters a table", a, "ALTER TABLE examinee ADD z TEXT", refused},
            {"turns row security off", a, "ALTER TABLE examination DISABLE ROW LEVEL SECURITY",
             refused},
            {"drops the trigger", a, "DROP TRIGGER examination_written_once ON examination",
             refused},
            {"replaces a function", a,
             "CREATE OR REPLACE FUNCTION tarvolin_assign(TEXT, TEXT, BIGINT, INTEGER, TEXT,"
             " TEXT) RETURNS INTEGER LANGUAGE sql AS 'SELECT 0'",
             refused},
            {"changes the schema version", a, "UPDATE schema_version SET version = 9", refused},
        };
        for (const Line& line : lines)
            QTest::newRow(line.name) << line.role << line.sql << line.outcome;
    }
    void aStationsRights() {
        QFETCH(QString, role);
        QFETCH(QString, sql);
        QFETCH(QString, outcome);
        // This function runs once per row, but a static local is initialised only once, so the
        // first row pays for the scripts and the rest reuse the database.
        static const QHash<QString, QString> ids = [] {
            QHash<QString, QString> made;
            // QVERIFY contains a plain `return;`, which does not compile in a lambda that returns
            // a value. Calling qVerify directly records the failure and lets the lambda go on.
            QTest::qVerify(SetUp({QStringLiteral("--database"), QStringLiteral("prawa")}) == 0,
                           "set-up", "", __FILE__, __LINE__);
            QTest::qVerify(AddStation(QStringLiteral("stanowisko_a"), QStringLiteral("prawa")) == 0,
                           "station a", "", __FILE__, __LINE__);
            QTest::qVerify(AddStation(QStringLiteral("stanowisko_b"), QStringLiteral("prawa")) == 0,
                           "station b", "", __FILE__, __LINE__);
            auto open = [](const char* role) {
                return OpenStore(
                    ServerLocation(Server(), QStringLiteral("prawa"), QString::fromLatin1(role)));
            };
            Result<std::unique_ptr<ExaminationStore>> a = open("stanowisko_a");
            Result<std::unique_ptr<ExaminationStore>> b = open("stanowisko_b");
            // The empty hash then fails the size check below on every row, instead of sending
            // statements with unreplaced names.
            if (!a || !b)
                return made;
            const Examinee e = MakeExaminee(1, QStringLiteral("E-1"));
            (void)a.value()->saveExaminee(e);
            (void)a.value()->saveExamination(MakeExamination(1, false));
            Examination d = MakeExamination(2, true);
            d.examineeId = e.id;
            (void)a.value()->saveExamination(d);
            (void)b.value()->saveExamination(MakeExamination(3, false));
            made.insert(QStringLiteral("XA"), IdFor("examination", 1));
            made.insert(QStringLiteral("XD"), IdFor("examination", 2));
            made.insert(QStringLiteral("XB"), IdFor("examination", 3));
            // The id of an examinee that is not saved here, so the line using it really adds a
            // person.
            made.insert(QStringLiteral("N2"), IdFor("examinee", 2));
            made.insert(QStringLiteral("E"), e.id);
            return made;
        }();
        QCOMPARE(ids.size(), 5);
        // The quotes are part of the search, so 'E' is replaced while the letter E in DELETE or in
        // a column name is left alone. The ids are UUIDs without braces and bring no quotes of
        // their own.
        for (auto it = ids.begin(); it != ids.end(); ++it)
            sql.replace(QLatin1Char('\'') + it.key() + QLatin1Char('\''),
                        QLatin1Char('\'') + it.value() + QLatin1Char('\''));
        QCOMPARE(TryAsStation(QStringLiteral("prawa"), sql, role), outcome);
    }

    // The audit trail names the role the server knew the station by, whatever it says.
    void theServerNamesTheStationsRole() {
        const QString location =
            ServerLocation(Server(), QStringLiteral("prawa"), QStringLiteral("stanowisko_b"));
        Result<std::unique_ptr<ExaminationStore>> b = OpenStore(location);
        QVERIFY2(b, qPrintable(b.error().message));
        // The login is stanowisko_b while the station claims to be A, so the two names in each
        // audit row can be told apart.
        b.value()->setActor({QStringLiteral("Stanowisko A"), QStringLiteral("ktos")});
        const Examinee e = MakeExaminee(7, QStringLiteral("E-7"));
        QVERIFY(b.value()->saveExaminee(e));
        // Examination 3 is station B's own. The rows run earlier were rolled back, so it still has
        // no examinee.
        QVERIFY(b.value()->assignExamination(IdFor("examination", 3), e.id));
        const QList<AuditRow> rows = b.value()->auditPage({.examineeId = e.id}, 0, 10).value();
        // One row for saving the examinee and one for the assignment. The page starts with the
        // newest, so the assignment is at the front.
        QCOMPARE(rows.size(), 2);
        for (const AuditRow& row : rows)
            QCOMPARE(row.serverRole, QStringLiteral("stanowisko_b"));
        QCOMPARE(rows.front().action, QStringLiteral("assigned"));
        QCOMPARE(rows.front().station, QStringLiteral("Stanowisko A"));  // what it says it is
        // Its details go only to its own examinations: another's is refused, kept nowhere.
        Result<Saved> foreign = b.value()->saveExamination(MakeExamination(1, true));
        QVERIFY(!foreign);
        QCOMPARE(foreign.error().kind, StoreError::Kind::Denied);
        QVERIFY(!b.value()->examination(IdFor("examination", 1)).value().details);
    }

    // A person one station examined is erased from another, each with its own login, in a
    // centre that lets stations delete examinations: nothing of them is left in the
    // database, and the one row of the erasure names the station that did it.
    void anotherStationErasesAPersonItDidNotExamine() {
        QCOMPARE(SetUp({QStringLiteral("--database"), QStringLiteral("wymazanie"),
                        QStringLiteral("--allow-delete")}),
                 0);
        for (const char* role : {"stanowisko_a", "stanowisko_b"})
            QCOMPARE(AddStation(QString::fromLatin1(role), QStringLiteral("wymazanie")), 0);
        auto open = [](const char* role) {
            return OpenStore(
                ServerLocation(Server(), QStringLiteral("wymazanie"), QString::fromLatin1(role)));
        };
        Result<std::unique_ptr<ExaminationStore>> a = open("stanowisko_a");
        Result<std::unique_ptr<ExaminationStore>> b = open("stanowisko_b");
        QVERIFY(a && b);
        // Invented names that cannot turn up in the dump by chance. The Ą also shows whether
        // lower-case copies of letters outside ASCII are gone.
        Examinee person = MakeExaminee(1, QStringLiteral("KOD-WYM-3"), QStringLiteral("Ąbcwym"),
                                       QStringLiteral("Ewelinawym"));
        person.birthDate = QDate(1990, 2, 3);
        QVERIFY(a.value()->saveExaminee(person));
        QVERIFY(a.value()->saveExaminee(MakeExaminee(2, QStringLiteral("K-2"))));
        // Two examinations belong to the person and the third, saved below, to nobody. The erasure
        // must therefore report 2 and leave a history of 1.
        for (int n : {1, 2}) {
            Examination x = MakeExamination(n, true);
            x.examineeId = person.id;
            QVERIFY(a.value()->saveExamination(x));
        }
        QVERIFY(a.value()->saveExamination(MakeExamination(3, true)));
        // Taken after all the saves, so the one extra row can only come from the erasure. The
        // earlier rows keep their number, which means they must not hold the person's data either.
        const qint64 trail = a.value()->countAudit({}).value();

        QVERIFY(b.value()->eraseExaminee(person.id, false));

        QCOMPARE(a.value()->countHistory({}).value(), 1);
        QCOMPARE(a.value()->countAudit({}).value(), trail + 1);
        // Asks for a page of one row from position 0, the newest. It is read through station A's
        // connection, so it shows what B's erasure has committed.
        const AuditRow erased = a.value()->auditPage({}, 0, 1).value().front();
        QCOMPARE(erased.action, QString::fromLatin1(audit::kExamineeErased));
        QCOMPARE(erased.serverRole, QStringLiteral("stanowisko_b"));
        QCOMPARE(erased.details, QStringLiteral("badania usunięte: 2"));
        QByteArray dump;
        // The default format is plain SQL text of the whole database, which can be searched for
        // words, including columns the store never returns.
        QCOMPARE(Run(kBin + QStringLiteral("pg_dump"),
                     {QStringLiteral("-h"), QString::fromStdString(Server().SocketFolder()),
                      QStringLiteral("-p"), QString::number(Server().Port()), QStringLiteral("-U"),
                      QStringLiteral("postgres"), QStringLiteral("wymazanie")},
                     &dump),
                 0);
        // The other examinee's code must be there: it proves that the dump holds people's data,
        // without which the missing marks would prove nothing.
        QVERIFY(dump.contains("K-2"));
        // The search is case-sensitive, and examinees are stored with lower-case copies of their
        // texts as well, so both spellings are looked for.
        for (const char* mark : {"KOD-WYM-3", "kod-wym-3", "Ąbcwym", "ąbcwym", "Ewelinawym",
                                 "ewelinawym", "1990-02-03"})
            QVERIFY2(!dump.contains(mark), mark);
    }

    void aBackupRestoresIntoADatabaseStationsCanUse() {
        QVERIFY(SetUp({QStringLiteral("--database"), QStringLiteral("kopia_zrodlo")}) == 0);
        QCOMPARE(AddStation(QStringLiteral("stanowisko_a"), QStringLiteral("kopia_zrodlo")), 0);
        const QString source = ServerLocation(Server(), QStringLiteral("kopia_zrodlo"),
                                              QStringLiteral("stanowisko_a"));
        {
            // The block ends the station's connection before the dump is made.
            Result<std::unique_ptr<ExaminationStore>> store = OpenStore(source);
            QVERIFY(store);
            for (int n = 0; n < 5; ++n)
                QVERIFY(store.value()->saveExamination(MakeExamination(n, true, 100)));
        }
        QTemporaryDir dir;
        const QString dump = dir.filePath(QStringLiteral("tarvolin.dump"));
        const QStringList where{
            QStringLiteral("-h"), QString::fromStdString(Server().SocketFolder()),
            QStringLiteral("-p"), QString::number(Server().Port()),
            QStringLiteral("-U"), QStringLiteral("postgres")};
        // pg_restore reads the custom format chosen by -Fc, not a plain SQL dump.
        QCOMPARE(Run(kBin + QStringLiteral("pg_dump"),
                     where + QStringList{QStringLiteral("-Fc"), QStringLiteral("-f"), dump,
                                         QStringLiteral("kopia_zrodlo")}),
                 0);
        // As the README restores it: an empty database of the owner, then the dump.
        QCOMPARE(
            Run(kBin + QStringLiteral("createdb"),
                where + QStringList{QStringLiteral("-T"), QStringLiteral("template0"),
                                    QStringLiteral("-E"), QStringLiteral("UTF8"),
                                    QStringLiteral("-l"), QStringLiteral("C"), QStringLiteral("-O"),
                                    QStringLiteral("tarvolin_owner"), QStringLiteral("kopia")}),
            0);
        // pg_restore ends with a non-zero code even for errors it skipped, so 0 means that every
        // object and grant was restored. A dump of one database holds no roles; they exist here
        // because the server is the same.
        QCOMPARE(Run(kBin + QStringLiteral("pg_restore"),
                     where + QStringList{QStringLiteral("-d"), QStringLiteral("kopia"), dump}),
                 0);
        // A dump made without --create leaves out rights on the database itself, so the stations'
        // group gets CONNECT separately.
        QVERIFY(Server().Sql("GRANT CONNECT ON DATABASE kopia TO tarvolin_station"));
        Result<std::unique_ptr<ExaminationStore>> restored = OpenStore(
            ServerLocation(Server(), QStringLiteral("kopia"), QStringLiteral("stanowisko_a")));
        QVERIFY2(restored, qPrintable(restored.error().message + restored.error().detail));
        QCOMPARE(restored.value()->countHistory({}).value(), 5);
        // MakeExamination builds the same record from the same number, so the originals need not
        // be kept for the comparison.
        for (int n = 0; n < 5; ++n)
            QCOMPARE(restored.value()->examination(IdFor("examination", n)).value(),
                     MakeExamination(n, true, 100));
        // Number 9 is not among the restored 0 to 4, so this is a real insert. Together with the
        // refused deletion it shows that the stations' rights and their limits survived the
        // restore.
        QVERIFY(restored.value()->saveExamination(MakeExamination(9, true)));
        QCOMPARE(restored.value()->deleteExamination(IdFor("examination", 9)).error().kind,
                 StoreError::Kind::Denied);
    }
};

// A main with QCoreApplication and no window system, which is enough for Qt to load its database
// drivers.
QTEST_GUILESS_MAIN(ServerSetupTest)
#include "ServerSetupTest.moc"
