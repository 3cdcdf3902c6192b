// The administrator's set-up of a centre's server (tools/server/create-database.sh) on a
// private server: the database and its tables are made, stations log in with only the
// rights they need, deleting examinations is the centre's choice, running it again is
// harmless, and a backup made with pg_dump restores into a database stations can use.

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

const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin/");

// Runs a command; its exit code, with what it printed in `output`.
int Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
        const QStringList& environment = {}) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& pair : environment)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return -1;
    const QByteArray printed = process.readAll();
    if (output)
        *output = printed;
    if (process.exitCode() != 0)
        qWarning("%s", printed.constData());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QStringList Where() {
    return {QStringLiteral("--host"),      QString::fromStdString(Server().SocketFolder()),
            QStringLiteral("--port"),      QString::number(Server().Port()),
            QStringLiteral("--superuser"), QStringLiteral("postgres")};
}

int SetUp(const QStringList& extra = {}, QByteArray* output = nullptr) {
    return Run(QStringLiteral("bash"),
               QStringList{QStringLiteral(TARVOLIN_SOURCE "/tools/server/create-database.sh"),
                           QStringLiteral("--migrate"), QStringLiteral(TARVOLIN_MIGRATE)} +
                   Where() + extra,
               output);
}

// What the station's role may run directly, beyond what the store does.
QString TryAsStation(const QString& database, const QString& sql) {
    const QString name = QStringLiteral("as-station");
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(QStringLiteral("host='%1' port=%2 user=tarvolin_station dbname=%3")
                                 .arg(QString::fromStdString(Server().SocketFolder()))
                                 .arg(Server().Port())
                                 .arg(database));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(sql))
                error = q.lastError().nativeErrorCode();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

}  // namespace

class ServerSetupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(Server().Ready(), Server().Error().c_str()); }

    void aNewCentreDatabaseWithAStationsRights() {
        QByteArray output;
        QCOMPARE(SetUp({}, &output), 0);
        QVERIFY(output.contains("postgresql://tarvolin_station@"));
        QVERIFY(output.contains("sslmode=verify-full"));
        std::string facts;
        QVERIFY(
            Server().Sql("SELECT pg_encoding_to_char(encoding), datcollate,"
                         " pg_get_userbyid(datdba) FROM pg_database WHERE datname = 'tarvolin'",
                         "postgres", &facts));
        QCOMPARE(facts, std::string("UTF8|C|tarvolin_owner\n"));
        QVERIFY(
            Server().Sql("SELECT string_agg(tablename || ':' || tableowner, ',' ORDER BY"
                         " tablename) FROM pg_tables WHERE schemaname = 'public'",
                         "tarvolin", &facts));
        QCOMPARE(facts, std::string("examination:tarvolin_owner,examinee:tarvolin_owner,"
                                    "norm_band:tarvolin_owner,norm_group:tarvolin_owner,"
                                    "norm_in_use:tarvolin_owner,norm_table:tarvolin_owner,"
                                    "schema_version:tarvolin_owner,stimulus:tarvolin_owner\n"));

        const QString station = ServerLocation(Server(), QStringLiteral("tarvolin"),
                                               QStringLiteral("tarvolin_station"));
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(station);
        QVERIFY2(store, qPrintable(store.error().message));
        Examinee e = MakeExaminee(1, QStringLiteral("K-1"));
        QVERIFY(store.value()->saveExaminee(e));
        e.notes = QStringLiteral("zmiana");
        e.changed.utcMs += 1;
        QVERIFY(store.value()->saveExaminee(e));
        Examination x = MakeExamination(1, true);
        x.examineeId = e.id;
        QVERIFY(store.value()->saveExamination(x));
        QVERIFY(store.value()->saveExamination(MakeExamination(1, true, 10)));  // stimuli replaced
        QVERIFY(store.value()->assignExamination(x.id, e.id));
        // Norm tables are shared: a station imports, replaces, chooses and removes them.
        const NormTable norms{.name = QStringLiteral("centrum"),
                              .program = 2,
                              .scale = NormScale::Sten,
                              .bands = {{{NormMeasure::Errors}, 0, 3, 7}}};
        QVERIFY(store.value()->saveNormTables({norms}));
        QVERIFY(store.value()->saveNormTables({norms}));
        QVERIFY(store.value()->useNormTable(norms.name));
        QCOMPARE(store.value()->normTableInUse(2).value(), norms);
        QVERIFY(store.value()->removeNormTable(norms.name));
        // Deleting is not the stations' to do unless the centre allows it.
        Result<void> deleted = store.value()->deleteExamination(x.id);
        QCOMPARE(deleted.error().kind, StoreError::Kind::Denied);
        // Nor is changing the tables.
        for (const char* sql : {"CREATE TABLE x (y INTEGER)", "DROP TABLE stimulus",
                                "ALTER TABLE examinee ADD z TEXT",
                                "UPDATE schema_version SET version = 2", "TRUNCATE examination"})
            QCOMPARE(TryAsStation(QStringLiteral("tarvolin"), QString::fromLatin1(sql)),
                     QStringLiteral("42501"));

        // Again, now allowing deletion: nothing made twice, the records kept.
        QCOMPARE(SetUp({QStringLiteral("--allow-delete")}), 0);
        QCOMPARE(store.value()->countHistory({}).value(), 1);
        QVERIFY(store.value()->deleteExamination(x.id));
        QCOMPARE(store.value()->countHistory({}).value(), 0);
    }

    void aBackupRestoresIntoADatabaseStationsCanUse() {
        QVERIFY(SetUp({QStringLiteral("--database"), QStringLiteral("kopia_zrodlo")}) == 0);
        const QString source = ServerLocation(Server(), QStringLiteral("kopia_zrodlo"),
                                              QStringLiteral("tarvolin_station"));
        {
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
        QCOMPARE(Run(kBin + QStringLiteral("pg_restore"),
                     where + QStringList{QStringLiteral("-d"), QStringLiteral("kopia"), dump}),
                 0);
        QVERIFY(Server().Sql("GRANT CONNECT ON DATABASE kopia TO tarvolin_station"));
        Result<std::unique_ptr<ExaminationStore>> restored = OpenStore(
            ServerLocation(Server(), QStringLiteral("kopia"), QStringLiteral("tarvolin_station")));
        QVERIFY2(restored, qPrintable(restored.error().message + restored.error().detail));
        QCOMPARE(restored.value()->countHistory({}).value(), 5);
        for (int n = 0; n < 5; ++n)
            QCOMPARE(restored.value()->examination(IdFor("examination", n)).value(),
                     MakeExamination(n, true, 100));
        QVERIFY(restored.value()->saveExamination(MakeExamination(9, true)));
        QCOMPARE(restored.value()->deleteExamination(IdFor("examination", 9)).error().kind,
                 StoreError::Kind::Denied);
    }
};

QTEST_GUILESS_MAIN(ServerSetupTest)
#include "ServerSetupTest.moc"
