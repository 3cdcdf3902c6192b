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
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <memory>

#include "WindowFixture.h"
#include "WindowTestMain.h"
#include "protocol/FrameBuilder.h"
#include "records/ExaminationStore.h"
#include "records/HistoryModel.h"
#include "records/Schema.h"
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

    // "Sprawdź połączenie" tries what is typed, without saving, and says in plain words what it
    // found, with the technical line below.
    void checkSaysWhatItFound_data() {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("plain");  // a part of the plain sentence
        QTest::newRow("a database ready") << "ready"
                                          << "gotowa do pracy";
        QTest::newRow("a file not made yet") << "missing"
                                             << "utworzy go";
        QTest::newRow("a newer version's database") << "newer"
                                                    << "nowszej wersji";
        QTest::newRow("a malformed address") << "malformed"
                                             << "nieprawidłowy";
        QTest::newRow("a server away") << "away"
                                       << "nie odpowiada";
#ifdef TARVOLIN_TEST_ON_POSTGRES
        QTest::newRow("a login refused") << "refused"
                                         << "odmówił logowania";
        QTest::newRow("TLS refused") << "no TLS"
                                     << "bezpiecznego połączenia";
#endif
    }
    void checkSaysWhatItFound() {
        QFETCH(QString, setUp);
        QFETCH(QString, plain);
        QTemporaryDir dir;
        QString location = dir.filePath(QStringLiteral("baza.db"));
#ifdef TARVOLIN_TEST_ON_POSTGRES
        std::unique_ptr<tarvolin::test::PostgresServer> server;
#endif
        if (setUp == QLatin1String("ready") || setUp == QLatin1String("newer")) {
            QVERIFY(records::OpenStore(location));
            if (setUp == QLatin1String("newer")) {
                {
                    QSqlDatabase raw =
                        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
                    raw.setDatabaseName(location);
                    QVERIFY(raw.open());
                    QSqlQuery q(raw);
                    QVERIFY(q.exec(QStringLiteral("UPDATE schema_version SET version = %1")
                                       .arg(records::kSchemaVersion + 1)));
                }
                QSqlDatabase::removeDatabase(QStringLiteral("raw"));
            }
        } else if (setUp == QLatin1String("malformed")) {
            location = QStringLiteral("postgresql://u@h/db?nieznany=1");
        } else if (setUp == QLatin1String("away")) {
            // Nothing listens on port 1: refused at once.
            location = QStringLiteral("postgresql://u@127.0.0.1:1/db?connect_timeout=2");
        }
#ifdef TARVOLIN_TEST_ON_POSTGRES
        if (setUp == QLatin1String("refused")) {
            server = std::make_unique<tarvolin::test::PostgresServer>(
                tarvolin::test::PostgresOptions{.durable = false});
            QVERIFY2(server->Ready(), server->Error().c_str());
            location =
                QStringLiteral("postgresql://nikt@") +
                QString::fromLatin1(
                    QUrl::toPercentEncoding(QString::fromStdString(server->SocketFolder()))) +
                QLatin1Char(':') + QString::number(server->Port()) + QStringLiteral("/postgres");
        } else if (setUp == QLatin1String("no TLS")) {
            server = std::make_unique<tarvolin::test::PostgresServer>(
                tarvolin::test::PostgresOptions{.durable = false, .plainTcp = true});
            QVERIFY2(server->Ready(), server->Error().c_str());
            location = QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres?sslmode=require")
                           .arg(server->Port());
        }
#endif
        const QString file = dir.filePath(QStringLiteral("Tarvolin/stanowisko.ini"));
        auto* dialog = new StationSettingsDialog(file, nullptr);
        dialog->show();
        dialog->EditNazwa->setText(QStringLiteral("Stanowisko 1"));
        dialog->EditBaza->setText(location);
        QSignalSpy finished(dialog, &StationSettingsDialog::checkFinished);
        QTest::mouseClick(dialog->checkButton, Qt::LeftButton);
        QVERIFY(!dialog->checkButton->isEnabled());  // one check at a time
        QVERIFY(finished.wait(kPatienceMs));
        QVERIFY(dialog->checkButton->isEnabled());
        QVERIFY2(dialog->checkResult->text().contains(plain),
                 qPrintable(dialog->checkResult->text()));
        QVERIFY(dialog->checkResult->isVisible());
        // Nothing was saved, and nothing was made where the file would go.
        QVERIFY(!QFileInfo::exists(file));
        if (setUp == QLatin1String("missing"))
            QVERIFY(!QFileInfo::exists(location));
        delete dialog;
    }

    // A refusal and the help text are both readable whole: the dialog grows, nothing overlaps.
    void errorAndHelpNeverOverlap() {
        QTemporaryDir dir;
        auto* dialog =
            new StationSettingsDialog(dir.filePath(QStringLiteral("stanowisko.ini")), nullptr);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->EditNazwa->setText(QStringLiteral("Stanowisko 3"));
        dialog->EditBaza->setText(
            QStringLiteral("postgresql://tarvolin_station:tajne@serwer.lab/tarvolin"));
        dialog->Przyciski->button(QDialogButtonBox::Save)->click();
        QVERIFY(dialog->LabelBlad->isVisible());
        QApplication::processEvents();
        QList<QWidget*> shown;
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty())
                shown << label;
        }
        QVERIFY(shown.size() >= 3);
        for (QWidget* a : shown) {
            auto* label = qobject_cast<QLabel*>(a);
            // Tall enough for all of its wrapped lines.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()) || !label->wordWrap(),
                     qPrintable(label->objectName()));
            for (QWidget* b : shown) {
                if (a != b)
                    QVERIFY2(!a->geometry().intersects(b->geometry()),
                             qPrintable(a->objectName() + QLatin1Char('/') + b->objectName()));
            }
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
