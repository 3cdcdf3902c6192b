// Several stations, each a process of its own, saving into one server at the same moment:
// every examination arrives once, exactly as its station made it.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include "Engines.h"
#include "records/ExaminationStore.h"
#include "tests/support/StationRecords.h"

using namespace tarvolin;
using namespace tarvolin::records;
using engines::Server;
using engines::ServerLocation;

class StationsTest : public QObject {
    Q_OBJECT

private slots:
    void stationsSavingAtOnceEachGetEveryExaminationInOnce() {
        QVERIFY2(Server().Ready(), Server().Error().c_str());
        QVERIFY(
            Server().Sql("CREATE DATABASE centre TEMPLATE template0 ENCODING 'UTF8'"
                         " LC_COLLATE 'C' LC_CTYPE 'C'"));
        const QString location = ServerLocation(Server(), QStringLiteral("centre"));
        QTemporaryDir dir;
        constexpr int kCount = 60;
        const QStringList names{QStringLiteral("Stanowisko 1"), QStringLiteral("Stanowisko 2")};
        std::vector<std::unique_ptr<QProcess>> stations;
        // Both start on a database without tables: the first to open it makes them.
        for (const QString& name : names) {
            auto station = std::make_unique<QProcess>();
            station->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            station->start(QStringLiteral(TARVOLIN_STATION),
                           {location, name, QStringLiteral("0"), QString::number(kCount),
                            QStringLiteral("100"), dir.filePath(name + QStringLiteral(".outbox")),
                            dir.filePath(name + QStringLiteral(".report"))});
            stations.push_back(std::move(station));
        }
        for (auto& station : stations) {
            QVERIFY(station->waitForFinished(120000));
            const QByteArray output = station->readAllStandardOutput();
            QVERIFY2(station->exitCode() == 0, output.constData());
            QVERIFY(output.contains("done stored=60 queued=0 failed=0"));
        }
        Result<std::unique_ptr<ExaminationStore>> store = OpenStore(location);
        QVERIFY(store);
        QCOMPARE(store.value()->countHistory({}).value(), 2 * kCount);
        for (const QString& name : names) {
            QCOMPARE(store.value()->countHistory({.station = name}).value(), kCount);
            for (int n = 0; n < kCount; ++n) {
                const Examination x = test::StationExamination(name, n, 100);
                QCOMPARE(store.value()->examination(x.id).value(), x);
            }
        }
        QCOMPARE(store.value()->stations().value(), names);
    }
};

QTEST_GUILESS_MAIN(StationsTest)
#include "StationsTest.moc"
