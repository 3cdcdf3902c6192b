// Writes a picture of each of the window's right-hand panels, filled with sample results, into the
// folder given as the only argument (docs/ in the repository):
//   build/<config>/tests/window/window_screenshots docs
// The window is the real one on Qt's offscreen platform (or the one QT_QPA_PLATFORM names:
//   QT_QPA_PLATFORM=xcb xvfb-run -a build/<config>/tests/window/window_screenshots docs
// draws them on a real X server), with the link pointed at an empty temporary folder so no
// serial port is touched.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>

#include <cstdio>
#include <functional>
#include <optional>

#include "protocol/Frame.h"
#include "protocol/FrameBuilder.h"
#include "records/Aggregates.h"
#include "records/AuditModel.h"
#include "records/ExaminationStore.h"
#include "window/Application.h"
#include "window/AuditDialog.h"
#include "window/Controls.h"
#include "window/EraseExamineeDialog.h"
#include "window/ExamineeDataDialog.h"
#include "window/ExamineeDialog.h"
#include "window/HistoryDialog.h"
#include "window/NormBuildDialog.h"
#include "window/NormsDialog.h"
#include "window/RetentionList.h"
#include "window/StationSettingsDialog.h"
#include "window/UnitForm.h"

using namespace tarvolin;

namespace {

// Program 1's results; other `seed`s make other examinees' results, slower or faster and with
// more or fewer mistakes.
protocol::ResultDetails SampleResults(int seed = 0) {
    protocol::ResultDetails details;
    details.Duration = 40;
    const std::uint8_t kinds[] = {1, 4, 2, 8, 16, 5, 1, 4};
    const std::uint8_t reactions[] = {35, 42, 240, 28, 241, 51, 242, 243};
    const int shift = seed == 0 ? 0 : (seed * 13) % 23 - 8;  // hundredths
    for (int i = 0; i < 40; ++i) {
        const int second = i;
        details.Entries.push_back({static_cast<std::uint8_t>(second),
                                   static_cast<std::uint8_t>((i * 37) % 100), kinds[i % 8]});
        std::uint8_t code = reactions[i % 8];
        if (code >= 240 && seed % 5 > i % 5)
            code = 30;  // a mistake fewer
        details.Reactions.push_back(
            code >= 240 ? code : static_cast<std::uint8_t>(code + (i * 7) % 30 + shift));
    }
    return details;
}

protocol::SummaryResults SummaryOf(const protocol::ResultDetails& d, int n) {
    const records::Tallies t = records::TalliesOf(d);
    return {
        static_cast<std::uint8_t>(30 + n % 9),    static_cast<std::uint8_t>(18 + n % 5),
        static_cast<std::uint8_t>(60 + n % 13),   static_cast<std::uint8_t>(t.correct),
        static_cast<std::uint8_t>(t.noReaction),  static_cast<std::uint8_t>(t.noReactionCorrect),
        static_cast<std::uint8_t>(t.wrongButton), static_cast<std::uint8_t>(t.shouldNotReact),
        static_cast<std::uint8_t>(n % 4)};
}

bool Save(QWidget& form, const QDir& dir, const char* file) {
    QApplication::processEvents();
    const QString path = dir.filePath(QString::fromLatin1(file));
    if (!form.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool WaitFor(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 10000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QApplication::processEvents();
    return true;
}

QByteArray Wire(const protocol::Reply& reply) {
    const protocol::WireBytes bytes = protocol::EncodeReply(reply);
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// A small laboratory: examinees and a fortnight of their examinations, one of them flagged.
bool FillDatabase(const QString& path) {
    records::StoreOptions options;
    options.actor = {QStringLiteral("Pracownia 1"), QStringLiteral("lab")};
    auto opened = records::OpenStore(path, options);
    if (!opened)
        return false;
    records::ExaminationStore& store = *opened.value();
    const char* const people[][3] = {
        {"2026/0412", "Kowalska", "Anna Maria"}, {"2026/0413", "Nowak", "Jan"},
        {"2026/0415", "Wiśniewski", "Piotr"},    {"2026/0420", "Wójcik", "Zofia"},
        {"2026/0421", "Kowalczyk", "Łukasz"},    {"2026/0433", "Zielińska", "Małgorzata"},
    };
    QList<records::Examinee> examinees;
    for (const auto& p : people) {
        records::Examinee e;
        e.id = records::NewRecordId();
        e.code = QString::fromUtf8(p[0]);
        e.surname = QString::fromUtf8(p[1]);
        e.givenNames = QString::fromUtf8(p[2]);
        e.birthDate = QDate(1980 + int(examinees.size()) * 3, 3, 14);
        e.sex = examinees.size() % 2 ? records::Sex::Male : records::Sex::Female;
        e.changed = records::Moment::now();
        e.changedStation = QStringLiteral("Pracownia 1");
        if (!store.saveExaminee(e))
            return false;
        examinees << e;
    }
    const QDateTime base(QDate(2026, 12, 1), QTime(8, 30));
    for (int n = 0; n < 14; ++n) {
        records::Examination x;
        x.id = records::NewRecordId();
        x.examineeId = n == 11 ? QString() : examinees[n % examinees.size()].id;
        x.station = n % 3 == 2 ? QStringLiteral("Pracownia 2") : QStringLiteral("Pracownia 1");
        x.examiner = QStringLiteral("lab");
        x.port = QStringLiteral("COM1");
        x.program = 1 + n % 5;
        x.layout = 1 + n % 3;
        x.started = records::Moment::fromDateTime(base.addDays(n).addSecs(n * 1700));
        x.finished = records::Moment::fromDateTime(base.addDays(n).addSecs(n * 1700 + 120));
        // Counts as the device gives them: those of the details.
        const protocol::ResultDetails d = SampleResults();
        const protocol::SummaryResults s = SummaryOf(d, n);
        x.summary = records::ExaminationSummary{s, Wire(s)};
        if (n % 3 != 2)
            x.details = records::ExaminationDetails{d, Wire(d)};
        if (n == 11)
            x.attribution = records::AttributionFlag::ArrivedAfterCancel;
        if (!store.saveExamination(x))
            return false;
    }
    return true;
}

// A year of program 1 before the sample database's fortnight, for a reference group.
bool FillReferenceGroup(const QString& path) {
    auto opened = records::OpenStore(path);
    if (!opened)
        return false;
    records::ExaminationStore& store = *opened.value();
    const QDateTime base(QDate(2026, 1, 12), QTime(9, 0));
    for (int n = 0; n < 52; ++n) {
        records::Examination x;
        x.id = records::NewRecordId();
        x.station = QStringLiteral("Pracownia 1");
        x.examiner = QStringLiteral("lab");
        x.port = QStringLiteral("COM1");
        x.program = 1;
        x.layout = 1;
        x.started = records::Moment::fromDateTime(base.addDays(n * 6));
        x.finished = records::Moment::fromDateTime(base.addDays(n * 6).addSecs(60));
        const protocol::ResultDetails d = SampleResults(n + 1);
        const protocol::SummaryResults s = SummaryOf(d, n);
        x.summary = records::ExaminationSummary{s, Wire(s)};
        x.details = records::ExaminationDetails{d, Wire(d)};
        if (!store.saveExamination(x))
            return false;
    }
    return true;
}

// A table of stens for program 1 in use, and an examinee with three examinations of it through
// the year; the last one, to be shown.
std::optional<records::Examination> FillNorms(const QString& path) {
    auto opened = records::OpenStore(path);
    if (!opened)
        return std::nullopt;
    records::ExaminationStore& store = *opened.value();
    using records::NormBand;
    using records::NormGroup;
    using records::NormMeasure;
    records::NormTable table;
    table.name = QStringLiteral("laboratorium 2026");
    table.program = 1;
    table.scale = records::NormScale::Sten;
    const NormGroup median{NormMeasure::MedianRt, records::Sex::Female, 25, 39};
    const NormGroup mean{NormMeasure::MeanRt, records::Sex::Female, 25, 39};
    const NormGroup errors{NormMeasure::Errors, records::Sex::Unknown, {}, {}};
    for (const NormGroup& g : {median, mean})
        table.bands << NormBand{g, 0, 0.40, 8} << NormBand{g, 0.41, 0.45, 7}
                    << NormBand{g, 0.46, 0.50, 6} << NormBand{g, 0.51, 0.55, 5}
                    << NormBand{g, 0.56, 0.65, 4} << NormBand{g, 0.66, 2.55, 2};
    table.bands << NormBand{errors, 0, 6, 7} << NormBand{errors, 7, 12, 5}
                << NormBand{errors, 13, 106, 3};
    if (!store.saveNormTables({table}))
        return std::nullopt;
    records::Examinee e;
    e.id = records::NewRecordId();
    e.code = QStringLiteral("2026/0440");
    e.surname = QStringLiteral("Lewandowska");
    e.givenNames = QStringLiteral("Ewa");
    e.birthDate = QDate(1991, 6, 2);
    e.sex = records::Sex::Female;
    e.changed = records::Moment::now();
    if (!store.saveExaminee(e))
        return std::nullopt;
    records::Examination x;
    const int seeds[] = {9, 4, 0};
    const QDate days[] = {QDate(2026, 3, 9), QDate(2026, 7, 20), QDate(2026, 12, 14)};
    for (int n = 0; n < 3; ++n) {
        x.id = records::NewRecordId();
        x.examineeId = e.id;
        x.station = QStringLiteral("Pracownia 1");
        x.examiner = QStringLiteral("lab");
        x.port = QStringLiteral("COM1");
        x.program = 1;
        x.layout = 1;
        x.started = records::Moment::fromDateTime(QDateTime(days[n], QTime(10, 0)));
        x.finished = records::Moment::fromDateTime(QDateTime(days[n], QTime(10, 1)));
        const protocol::ResultDetails d = SampleResults(seeds[n]);
        const protocol::SummaryResults s = SummaryOf(d, n);
        x.summary = records::ExaminationSummary{s, Wire(s)};
        x.details = records::ExaminationDetails{d, Wire(d)};
        if (!store.saveExamination(x))
            return std::nullopt;
    }
    return x;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    // Offscreen unless a display is asked for (xcb under Xvfb draws the same window on a real
    // X server).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    window::SetUpApplication(app);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir home;

    window::TForm1 form(std::filesystem::path(home.path().toStdString()));
    form.show();
    QApplication::processEvents();

    // Control panel after an examination, with the details of layout 1 fetched.
    form.GroupBoxWyniki->show();
    form.ApplyReply(protocol::SummaryResults{34, 21, 62, 27, 3, 4, 2, 1, 3});
    protocol::LayoutDetails layout;
    layout.Rows = {0x0E, 0x0D, 0x0B, 0x07, 0x0F};
    form.ApplyReply(layout);
    bool ok = Save(form, out, "panel-control.png");

    form.ApplyReply(SampleResults());
    ok = Save(form, out, "panel-results.png") && ok;

    form.BtnWYKClick();
    ok = Save(form, out, "panel-chart.png") && ok;

    // With a database: the examinee chosen, the search, the history and an archival record.
    QTemporaryDir data;
    const QString database = data.filePath(QStringLiteral("tarvolin.db"));
    if (!FillDatabase(database)) {
        std::fprintf(stderr, "cannot fill the sample database\n");
        return 1;
    }
    QTemporaryDir home2;
    window::TForm1 kept(std::filesystem::path(home2.path().toStdString()), database);
    kept.show();
    if (!WaitFor([&] { return kept.storeSession()->isOpen(); }))
        return 1;
    auto found = records::OpenStore(database).value()->examineeByCode(QStringLiteral("2026/0412"));
    kept.SetExaminee(found.value());
    ok = Save(kept, out, "panel-examinee.png") && ok;
    // A station whose server is away for a while.
    records::OutboxStatus away;
    away.waiting = 3;
    away.serverAway = true;
    kept.storeSession()->setOutboxStatus(away);
    ok = Save(kept, out, "panel-outbox.png") && ok;
    kept.storeSession()->setOutboxStatus({});

    kept.WybierzBadanegoClick();
    auto* dialog = kept.findChild<window::ExamineeDialog*>();
    dialog->EditSzukaj->setText(QStringLiteral("kowal"));
    WaitFor([&] { return dialog->ListaBadanych->count() == 2; });
    ok = Save(*dialog, out, "examinee-dialog.png") && ok;
    dialog->reject();
    kept.EdytujBadanegoClick();
    dialog = nullptr;
    WaitFor([&] {
        for (auto* d : kept.findChildren<window::ExamineeDialog*>())
            if (d->isVisible())
                dialog = d;
        return dialog != nullptr;
    });
    ok = Save(*dialog, out, "examinee-edit.png") && ok;
    dialog->reject();

    kept.examineeDataClicked();
    auto* personal = qobject_cast<window::ExamineeDataDialog*>(kept.examineeDataDialog());
    personal->folderEdit->setText(
        QStringLiteral("/home/laborant/Dokumenty/dane-badanego-2026-12-16"));
    ok = Save(*personal, out, "examinee-data.png") && ok;
    personal->reject();

    kept.HistoriaClick();
    auto* history = qobject_cast<window::HistoryDialog*>(kept.History());
    history->resize(1180, 460);
    WaitFor([&] { return !history->currentId().isEmpty(); });
    ok = Save(*history, out, "history.png") && ok;
    history->Tabela->setCurrentIndex(history->Tabela->model()->index(2, 0));
    WaitFor([&] { return !history->currentId().isEmpty(); });
    history->openCurrent();
    WaitFor([&] { return kept.shownExamination()->isArchival(); });
    history->hide();
    kept.BtnSTERClick();
    ok = Save(kept, out, "panel-archival.png") && ok;

    // The trail of that work, with a report and an export of this station's.
    const QString shown = kept.shownExamination()->examination()->id;
    kept.storeSession()->appendAudit(QString::fromLatin1(records::audit::kReportMade), shown,
                                     kept.shownExamination()->examination()->examineeId,
                                     QStringLiteral("stron: 2"));
    kept.storeSession()->appendAudit(QString::fromLatin1(records::audit::kCsvExported), QString(),
                                     QString(), QStringLiteral("badania: 14; od 2026-12-01"));
    kept.auditLogClicked();
    auto* trail = qobject_cast<window::AuditDialog*>(kept.auditLog());
    trail->resize(1180, 460);
    WaitFor([&] { return trail->model().rowCount() >= 20; });
    ok = Save(*trail, out, "audit-log.png") && ok;
    trail->hide();

    // Erasing the chosen examinee, with the laboratory's two years and who is past them on a
    // day well after the sample fortnight.
    if (!records::OpenStore(database).value()->setRetentionYears(2))
        return 1;
    auto* erasure = new window::EraseExamineeDialog(*kept.storeSession()->store(),
                                                    QStringLiteral("Pracownia 1"), found.value(),
                                                    &kept, QDate(2029, 6, 1));
    erasure->show();
    WaitFor(
        [&] { return erasure->examinations() >= 0 && erasure->retentionList->rows().size() == 6; });
    erasure->resize(erasure->sizeHint().width(), 560);
    ok = Save(*erasure, out, "examinee-erasure.png") && ok;
    erasure->reject();

    QTemporaryDir config;
    auto* settings =
        new window::StationSettingsDialog(config.filePath(QStringLiteral("stanowisko.ini")), &kept);
    settings->EditNazwa->setText(QStringLiteral("Pracownia 2"));
    settings->EditBaza->setText(
        QStringLiteral("postgresql://tarvolin_station@serwer.lab/tarvolin?sslmode=verify-full"));
    settings->show();
    ok = Save(*settings, out, "station-settings.png") && ok;
    settings->reject();

    // Statistics of an examination just made, with its place among the year's examinations.
    QTemporaryDir data2;
    const QString year = data2.filePath(QStringLiteral("tarvolin.db"));
    if (!FillDatabase(year) || !FillReferenceGroup(year)) {
        std::fprintf(stderr, "cannot fill the sample database\n");
        return 1;
    }
    QTemporaryDir home3;
    window::TForm1 stats(std::filesystem::path(home3.path().toStdString()), year);
    stats.show();
    if (!WaitFor([&] { return stats.storeSession()->isOpen(); }))
        return 1;
    const protocol::ResultDetails results = SampleResults();
    const protocol::SummaryResults summary = SummaryOf(results, 4);
    stats.ReplyAccepted(summary, protocol::EncodeReply(summary));
    stats.ReplyAccepted(results, protocol::EncodeReply(results));
    stats.BtnSTATClick();
    WaitFor([&] { return stats.LabelStatOdniesienie->text().startsWith(QStringLiteral("Grupa")); });
    ok = Save(stats, out, "panel-statistics.png") && ok;

    // The norms in its place of the histogram: an examinee's last examination scored in the
    // table in use, with the two before it.
    const std::optional<records::Examination> last = FillNorms(year);
    if (!last) {
        std::fprintf(stderr, "cannot fill the sample database\n");
        return 1;
    }
    stats.ShowArchival(*last, QStringLiteral("2026/0440\nLewandowska Ewa"));
    stats.BtnSTATClick();
    stats.normsButton->setChecked(true);
    WaitFor([&] { return stats.normsHeadingLabel->text().startsWith(QStringLiteral("Tabela")); });
    ok = Save(stats, out, "panel-norms.png") && ok;

    // "Normy…" with a table just built from the year's examinations of program 1 beside the
    // one in use, and the building form that made it.
    auto* norms = new window::NormsDialog(*stats.storeSession()->store(), &stats);
    norms->show();
    window::NormBuildDialog* build = norms->buildForm;
    norms->buildButton->click();
    build->programBox->setValue(1);
    for (QCheckBox* b : {build->medianBox, build->meanBox, build->sdBox, build->errorsBox})
        b->setChecked(true);
    build->fromEdit->setText(QStringLiteral("2026-01-01"));
    build->toEdit->setText(QStringLiteral("2026-12-31"));
    build->nameEdit->setText(QStringLiteral("pracownia 2026"));
    build->buildButton->click();
    WaitFor([&] { return norms->table->rowCount() == 2; });
    ok = Save(*build, out, "norms-build.png") && ok;
    norms->resize(900, 300);
    ok = Save(*norms, out, "norms.png") && ok;
    return ok ? 0 : 1;
}
