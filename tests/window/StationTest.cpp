// The window as one of a centre's stations: its settings saved privately and checked before
// they are kept, the history's station filter, and (with a private PostgreSQL server) an
// examination kept at the station while the server is away, shown as waiting, and sent when
// the server is back.

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "WindowFixture.h"
#include "WindowTestMain.h"
#include "protocol/FrameBuilder.h"
#include "records/ExaminationStore.h"
#include "records/HistoryModel.h"
#include "records/StationSettings.h"
#include "window/Controls.h"
#include "window/HistoryDialog.h"
#include "window/StationSettingsDialog.h"

#ifdef TARVOLIN_TEST_ON_POSTGRES
#include <QUrl>

#include "tests/support/PostgresServer.h"
#endif

using namespace tarvolin;
using namespace tarvolin::window;
using tarvolin::window::test::WindowFixture;

namespace {

constexpr int kPatienceMs = 30000;
const protocol::SummaryResults kSummary{35, 21, 62, 27, 3, 4, 2, 1, 3};

link::FrameBytes Frame(const protocol::Reply& reply) {
    return protocol::EncodeReply(reply);
}

bool Eventually(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kPatienceMs);
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

records::Examination Examination(const QString& station, int minutesAgo) {
    records::Examination x;
    x.id = records::NewRecordId();
    x.station = station;
    x.program = 1;
    x.layout = 1;
    x.finished = records::Moment::fromDateTime(
        QDateTime::currentDateTime().addSecs(-60 * qint64(minutesAgo)));
    x.started = x.finished;
    const link::FrameBytes bytes = Frame(kSummary);
    x.summary = records::ExaminationSummary{
        kSummary, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))};
    return x;
}

HistoryDialog* OpenHistory(TForm1& form) {
    form.HistoriaClick();
    auto* history = qobject_cast<HistoryDialog*>(form.History());
    if (history)
        (void)Eventually([&] { return history->model().rowCount() >= 0; });
    return history;
}

}  // namespace

class StationTest : public QObject {
    Q_OBJECT

    QTemporaryDir folders_;

private slots:
    void initTestCase() {
        // The station's outbox and settings go to the user's folders: these, for the test.
        qputenv("XDG_DATA_HOME", folders_.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", folders_.filePath(QStringLiteral("config")).toLocal8Bit());
    }

    void settingsAreCheckedAndKeptPrivately_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("refusal");  // empty: saved
        QTest::newRow("a server with TLS")
            << QStringLiteral("Stanowisko 3")
            << QStringLiteral(
                   "postgresql://tarvolin_station@serwer.lab/tarvolin?sslmode=verify-full")
            << QString();
        QTest::newRow("a file") << QStringLiteral("Pracownia B") << folders_.filePath("b.db")
                                << QString();
        QTest::newRow("a password in the location")
            << QStringLiteral("Stanowisko 3")
            << QStringLiteral("postgresql://tarvolin_station:tajne@serwer.lab/tarvolin")
            << QStringLiteral("hasł");
        QTest::newRow("no name") << QStringLiteral("  ") << QString()
                                 << QStringLiteral("nazwę stanowiska");
    }
    void settingsAreCheckedAndKeptPrivately() {
        QFETCH(QString, name);
        QFETCH(QString, database);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Tarvolin/stanowisko.ini"));
        auto* dialog = new StationSettingsDialog(file, nullptr);
        dialog->show();
        dialog->EditNazwa->setText(name);
        dialog->EditBaza->setText(database);
        dialog->Przyciski->button(QDialogButtonBox::Save)->click();
        if (refusal.isEmpty()) {
            QVERIFY(!dialog->isVisible());
            const records::StationSettings saved = records::LoadStationSettings(file);
            QCOMPARE(saved.name, name);
            QCOMPARE(saved.database, database);
            QCOMPARE(ModeOf(file), mode_t(0600));
        } else {
            QVERIFY(dialog->isVisible());
            QVERIFY(dialog->LabelBlad->isVisible());
            QVERIFY2(dialog->LabelBlad->text().contains(refusal),
                     qPrintable(dialog->LabelBlad->text()));
            QVERIFY(!Contents(file).contains("tajne"));
            dialog->close();
        }
        delete dialog;
    }

    void historyFiltersByStation() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarvolin.db"));
        {
            auto store = records::OpenStore(path).value();
            for (const auto& [station, minutes] :
                 {std::pair{"Stanowisko 1", 3}, {"Stanowisko 2", 2}, {"Stanowisko 2", 1}})
                QVERIFY(store->saveExamination(Examination(QString::fromUtf8(station), minutes)));
        }
        WindowFixture fx;
        fx.UseDatabase(path);
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        HistoryDialog* history = OpenHistory(form);
        QVERIFY(history);
        QVERIFY(Eventually([&] { return history->model().rowCount() == 3; }));
        QVERIFY(Eventually([&] { return history->ComboStanowisko->count() == 3; }));
        QCOMPARE(history->ComboStanowisko->itemText(0), QStringLiteral("wszystkie"));
        QCOMPARE(history->ComboStanowisko->itemText(2), QStringLiteral("Stanowisko 2"));

        history->ComboStanowisko->setCurrentIndex(2);
        emit history->ComboStanowisko->activated(2);
        QVERIFY(Eventually([&] { return history->model().rowCount() == 2; }));
        const QModelIndex station =
            history->Tabela->model()->index(0, records::HistoryModel::Station);
        QVERIFY(Eventually([&] { return station.data().toString() == "Stanowisko 2"; }));
    }

#ifdef TARVOLIN_TEST_ON_POSTGRES
    // The server killed under a running station: the examination is kept at once, the window
    // says one waits and the history lists it as waiting; started again, the server gets it
    // once, and the window says nothing waits.
    void anExaminationWaitsForTheServerAndLeavesWhenItIsBack() {
        tarvolin::test::PostgresServer server;
        QVERIFY2(server.Ready(), server.Error().c_str());
        QVERIFY(
            server.Sql("CREATE DATABASE centre TEMPLATE template0 ENCODING 'UTF8'"
                       " LC_COLLATE 'C' LC_CTYPE 'C'"));
        const QString location =
            QStringLiteral("postgresql://postgres@") +
            QString::fromLatin1(
                QUrl::toPercentEncoding(QString::fromStdString(server.SocketFolder()))) +
            QLatin1Char(':') + QString::number(server.Port()) + QStringLiteral("/centre");

        WindowFixture fx;
        fx.UseDatabase(location);
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        QVERIFY(form.LabelOczekuje->isHidden());

        server.Kill();
        form.ButtonStartClick();
        form.ReplyAccepted(kSummary, Frame(kSummary));
        QVERIFY(Eventually([&] { return form.LabelOczekuje->isVisible(); }));
        QCOMPARE(form.LabelOczekuje->text(), QStringLiteral("oczekuje na wysłanie: 1"));
        QCOMPARE(form.Recorder()->Unsaved(), 0);  // kept at the station, not in memory
        QVERIFY(form.StoreProblemBox() == nullptr || !form.StoreProblemBox()->isVisible());

        HistoryDialog* history = OpenHistory(form);
        QVERIFY(history);
        QVERIFY(Eventually([&] { return history->model().rowCount() == 1; }));
        const QModelIndex first = history->Tabela->model()->index(0, 0);
        QVERIFY(
            Eventually([&] { return first.data(records::HistoryModel::WaitingRole).toBool(); }));
        QVERIFY(first.data(Qt::FontRole).value<QFont>().italic());
        QVERIFY(!first.data(Qt::ToolTipRole).toString().isEmpty());

        QVERIFY(server.Start());
        QVERIFY(Eventually([&] { return form.LabelOczekuje->isHidden(); }));
        std::string stored;
        QVERIFY(server.Sql("SELECT count(*), min(mean_time) FROM examination", "centre", &stored));
        QCOMPARE(QString::fromStdString(stored).trimmed(), QStringLiteral("1|35"));
        QVERIFY(Eventually([&] {
            return history->model().rowCount() == 1 &&
                   !history->Tabela->model()
                        ->index(0, 0)
                        .data(records::HistoryModel::WaitingRole)
                        .toBool();
        }));
    }
#endif
};

TARVOLIN_WINDOW_TEST_MAIN(StationTest)
#include "StationTest.moc"
