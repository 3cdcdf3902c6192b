// The station's settings file: defaults on a first start, what is saved comes back, a
// location holding a password is never saved, and a file that is not a usable one gives the
// defaults without blocking or crashing.

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "records/StationSettings.h"

using namespace tarvolin::records;

namespace {

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

StationSettings Defaults() {
    return {QSysInfo::machineHostName(), DefaultDatabaseLocation()};
}

}  // namespace

class StationSettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    QString file_;

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        file_ = dir_->filePath(QStringLiteral("nowy/Tarvolin/stanowisko.ini"));
    }

    void aFirstStartHasTheDefaults() {
        QCOMPARE(LoadStationSettings(file_), Defaults());
        QVERIFY(!QFile::exists(file_));
        QCOMPARE(StationStoreOptions().outboxPath, DefaultOutboxLocation());
        QCOMPARE(QFileInfo(DefaultOutboxLocation()).path(),
                 QFileInfo(DefaultDatabaseLocation()).path());
    }

    void whatIsSavedComesBackPrivately() {
        const StationSettings station{
            QStringLiteral("Pracownia 2 – Łódź"),
            QStringLiteral("postgresql://tarvolin_station@serwer/tarvolin?sslmode=verify-full"
                           "&sslrootcert=/etc/tarvolin/root.crt")};
        QVERIFY(SaveStationSettings(station, file_));
        QCOMPARE(LoadStationSettings(file_), station);
        QCOMPARE(ModeOf(file_), mode_t(0600));
        QCOMPARE(ModeOf(QFileInfo(file_).path()), mode_t(0700));

        // The command line overrides the database for one start, and only that.
        QCOMPARE(CurrentStation(QStringLiteral("/tmp/inna.db"), file_),
                 (StationSettings{station.name, QStringLiteral("/tmp/inna.db")}));
        QCOMPARE(CurrentStation({}, file_), station);

        // An empty database is the default one again.
        QVERIFY(SaveStationSettings({station.name, QString()}, file_));
        QCOMPARE(LoadStationSettings(file_).database, DefaultDatabaseLocation());
    }

    void refusedSettingsAreNotSaved_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("database");
        QTest::newRow("a password in the location") << "A"
                                                    << "postgresql://stacja:tajne@serwer/tarvolin";
        QTest::newRow("a malformed location") << "A"
                                              << "postgresql://stacja@serwer:0/tarvolin";
        QTest::newRow("no name") << "   "
                                 << "";
        QTest::newRow("a name too long") << QString(101, QLatin1Char('x')) << "";
    }
    void refusedSettingsAreNotSaved() {
        QFETCH(QString, name);
        QFETCH(QString, database);
        const StationSettings before{QStringLiteral("Stare"), QStringLiteral("/tmp/stara.db")};
        QVERIFY(SaveStationSettings(before, file_));
        Result<void> saved = SaveStationSettings({name, database}, file_);
        QVERIFY(!saved);
        QVERIFY(!saved.error().message.isEmpty());
        QCOMPARE(LoadStationSettings(file_), before);
        QFile file(file_);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("tajne"));
    }

    void aFileThatIsNoUsableOneGivesTheDefaults_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("a folder") << 0;
        QTest::newRow("a FIFO") << 1;
        QTest::newRow("binary garbage") << 2;
        QTest::newRow("values of another type") << 3;
    }
    void aFileThatIsNoUsableOneGivesTheDefaults() {
        QFETCH(int, kind);
        QVERIFY(QDir().mkpath(QFileInfo(file_).path()));
        QFile file(file_);
        switch (kind) {
            case 0:
                QVERIFY(QDir().mkdir(file_));
                break;
            case 1:
                QCOMPARE(::mkfifo(QFile::encodeName(file_).constData(), 0600), 0);
                break;
            case 2:
                QVERIFY(file.open(QIODevice::WriteOnly));
                for (int i = 0; i < 4096; ++i)
                    file.putChar(char(i * 7919 % 256));
                file.close();
                break;
            case 3:
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("[stanowisko]\nnazwa=@ByteArray(\\0\\x1)\nbaza=1, 2, 3\n");
                file.close();
                break;
        }
        QCOMPARE(LoadStationSettings(file_), Defaults());
    }
};

QTEST_GUILESS_MAIN(StationSettingsTest)
#include "StationSettingsTest.moc"
