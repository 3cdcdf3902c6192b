// The shown examination's report and reference group, from the window, on a real SQLite file:
// the report of an archival examination saved through the menu and its file dialog, read back
// with pdftotext; a printout drawn through the path the print dialog takes; a report made from
// the window's own record when the database is not open; the reference box's ranks, its
// narrowing and the same narrowing in the report; and the two menu items following what the
// views show.

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTableWidget>

#include <sys/stat.h>

#include <functional>

#include "WindowFixture.h"
#include "WindowTestMain.h"
#include "protocol/FrameBuilder.h"
#include "records/ExaminationStore.h"
#include "records/StoreThread.h"
#include "report/ReferenceGroup.h"
#include "tests/report/ReportSamples.h"
#include "window/Controls.h"

using namespace tarvolin;
using namespace tarvolin::window;
using tarvolin::window::test::WindowFixture;

namespace {

constexpr int kPatienceMs = 15000;

bool Eventually(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kPatienceMs);
}

link::FrameBytes Frame(const protocol::Reply& reply) {
    return protocol::EncodeReply(reply);
}

// The text of a PDF file as pdftotext lays it out, runs of blanks made one.
QString PdfText(const QString& path) {
    QProcess process;
    process.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
                  {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path,
                   QStringLiteral("-")});
    if (!process.waitForFinished(60'000) || process.exitCode() != 0)
        return {};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
        lines << line.simplified();
    return lines.join(QLatin1Char('\n'));
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

template <class T>
T* Open(TForm1& form, const char* name) {
    T* found = nullptr;
    (void)Eventually([&] {
        for (T* w : form.findChildren<T*>(QString::fromLatin1(name))) {
            if (w->isVisible())
                found = w;
        }
        return found != nullptr;
    });
    return found;
}

// A database with the sample examinee and, when asked, earlier examinations of the sample's
// program: 20 of the examinee herself (36 or 37 on the day), 10 of a woman born in 2000 and
// 10 of a man born in 1987, all through 2023.
class Database {
public:
    explicit Database(bool withGroup = false) {
        records::ExaminationStore& s = Store();
        if (!s.saveExaminee(report::samples::Examinee()))
            qFatal("examinee not saved");
        if (!withGroup)
            return;
        records::Examinee young = records::samples::MakeExaminee(8, QStringLiteral("MŁ-1"));
        young.sex = records::Sex::Female;
        young.birthDate = QDate(2000, 1, 1);
        records::Examinee man = records::samples::MakeExaminee(9, QStringLiteral("M-1"));
        man.sex = records::Sex::Male;
        man.birthDate = QDate(1987, 1, 1);
        if (!s.saveExaminee(young) || !s.saveExaminee(man))
            qFatal("examinees not saved");
        const qint64 day = 24 * 3600 * 1000LL;
        const qint64 base = QDateTime(QDate(2023, 1, 2), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
        for (int k = 0; k < 40; ++k) {
            const protocol::ResultDetails details = report::samples::Details(30, k + 1);
            records::Examination x = report::samples::Examination();
            x.id = records::samples::IdFor("window-reference", k);
            x.examineeId = k < 20 ? report::samples::Examinee().id : k < 30 ? young.id : man.id;
            x.started = {base + k * 7 * day, 60};
            x.finished = {x.started.utcMs + 120'000, 60};
            x.summary = records::samples::SummarySection(report::samples::SummaryOf(details));
            x.details = records::samples::DetailsSection(details);
            if (!s.saveExamination(x))
                qFatal("examination not saved");
        }
    }
    const QString& Path() const { return path_; }
    QString File(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    records::ExaminationStore& Store() {
        if (!store_)
            store_ = records::OpenStore(path_).value();
        return *store_;
    }

private:
    QTemporaryDir dir_;
    QString path_ = dir_.filePath(QStringLiteral("tarvolin.db"));
    std::unique_ptr<records::ExaminationStore> store_;
};

QString Who(const records::Examinee& e) {
    return e.code + QLatin1Char('\n') + e.surname + QLatin1Char(' ') + e.givenNames;
}

// An examination of program 2 finished on `day` at 11:00 in Warsaw, its stimuli reacted to
// with `codes` (hundredths, or an outcome code).
records::Examination ScoredExamination(int n, const QString& examineeId, QDate day,
                                       std::initializer_list<protocol::ReactionCode> codes) {
    protocol::ResultDetails details;
    details.Duration = 110;
    std::uint8_t second = 1;
    for (protocol::ReactionCode code : codes) {
        details.Entries.push_back({second++, 0, 0x01});
        details.Reactions.push_back(code);
    }
    records::Examination x = report::samples::Examination();
    x.id = records::samples::IdFor("window-norms", n);
    x.examineeId = examineeId;
    const qint64 at = QDateTime(day, QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
    x.started = {at - 120'000, 60};
    x.finished = {at, 60};
    x.summary = records::samples::SummarySection(report::samples::SummaryOf(details));
    x.details = records::samples::DetailsSection(details);
    return x;
}

// Stens for program 2: the median by women's age (to 37, from 38), errors for everyone; the
// mean and the deviation are not in it.
records::NormTable WomensTable(const QString& name) {
    using records::NormBand;
    using records::NormGroup;
    using records::NormMeasure;
    const NormGroup young{NormMeasure::MedianRt, records::Sex::Female, 25, 37};
    const NormGroup older{NormMeasure::MedianRt, records::Sex::Female, 38, std::nullopt};
    const NormGroup everyone{NormMeasure::Errors, records::Sex::Unknown, {}, {}};
    records::NormTable t;
    t.name = name;
    t.program = 2;
    t.scale = records::NormScale::Sten;
    t.bands = {NormBand{young, 0, 0.30, 8}, NormBand{young, 0.31, 0.40, 6},
               NormBand{older, 0, 0.30, 7}, NormBand{older, 0.31, 0.34, 5},
               NormBand{everyone, 0, 1, 7}, NormBand{everyone, 2, 5, 5}};
    return t;
}

}  // namespace

class ReportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "poppler-utils is needed");
    }

    // "Raport PDF…" on an examination opened from the history: the file dialog offers a name
    // that names no person, and the file holds the examination's values, privately.
    void archivalReportThroughTheMenu() {
        Database db;
        const records::Examination x = report::samples::Examination();
        QVERIFY(db.Store().saveExamination(x).ok());
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        QVERIFY(!form.ActionRaportPdf->isEnabled());
        form.ShowArchival(x, Who(report::samples::Examinee()));
        QVERIFY(form.ActionRaportPdf->isEnabled());
        QVERIFY(form.ActionDrukuj->isEnabled());

        QSignalSpy written(&form, &TForm1::reportWritten);
        form.ActionRaportPdf->trigger();
        auto* files = Open<QFileDialog>(form, "RaportFile");
        QVERIFY(files);
        QCOMPARE(files->selectedFiles().value(0).section(QLatin1Char('/'), -1),
                 QStringLiteral("raport-2024-03-05-5b0e8f3c.pdf"));
        const QString path = db.File("raport.pdf");
        files->selectFile(path);
        static_cast<QDialog*>(files)->accept();  // as OK does
        QVERIFY(Eventually([&] { return written.size() == 1; }));
        QCOMPARE(written[0][0].toString(), path);
        QVERIFY(Open<QMessageBox>(form, "RaportDone"));
        QCOMPARE(ModeOf(path), mode_t(0600));

        const QString text = PdfText(path);
        const records::Examinee& e = report::samples::Examinee();
        for (const QString& wanted :
             {e.code, e.surname, x.station, x.examiner, x.id,
              QStringLiteral("za mała grupa odniesienia (0)"), QStringLiteral("Strona 1/")}) {
            QVERIFY2(text.contains(wanted), qPrintable(wanted));
        }
        QVERIFY(!text.contains(e.notes));
    }

    // The print dialog starts from the report's page on the window's printer; what it does on
    // OK (PrintReport) draws the same document on the printer it was given.
    void printingDrawsTheReportOnThePrinter() {
        Database db;
        const records::Examination x = report::samples::Examination();
        QVERIFY(db.Store().saveExamination(x).ok());
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        form.ShowArchival(x, Who(report::samples::Examinee()));

        form.ActionDrukuj->trigger();
        auto* dialog = Open<QPrintDialog>(form, "RaportDruk");
        QVERIFY(dialog);
        QVERIFY(dialog->printer()->fullPage());
        QCOMPARE(dialog->printer()->pageLayout().pageSize().id(), QPageSize::A4);
        QVERIFY(!dialog->printer()->docName().contains(report::samples::Examinee().surname));
        dialog->reject();

        QSignalSpy printed(&form, &TForm1::reportPrinted);
        auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
        const QString path = db.File("druk.pdf");
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        report::SetUpReportPrinter(*printer);
        form.PrintReport(*form.shownExamination()->examination(), printer);
        QVERIFY(Eventually([&] { return printed.size() == 1; }));
        QVERIFY(printed[0][0].toInt() >= 2);
        printer.reset();  // the job ends with its printer
        const QString text = PdfText(path);
        QVERIFY(text.contains(report::samples::Examinee().code));
        QVERIFY(text.contains(x.id));
    }

    // With the database not open, the report is made from the record the window filed, and
    // its reference group (like the box) says why there is none.
    void reportFromTheWindowWhenTheDatabaseIsNotOpen() {
        Database db;
        QFile broken(db.File("zepsuta.db"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("to nie jest baza danych");
        broken.close();
        WindowFixture fx;
        fx.UseDatabase(broken.fileName());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.StoreProblemBox() != nullptr; }));
        form.StoreProblemBox()->hide();

        const protocol::ResultDetails details = report::samples::Details(30);
        const protocol::SummaryResults summary = report::samples::SummaryOf(details);
        form.ButtonStartClick();
        form.ReplyAccepted(summary, Frame(summary));
        QVERIFY(form.ActionRaportPdf->isEnabled());
        form.ReplyAccepted(details, Frame(details));
        QVERIFY(form.shownExamination()->examination() &&
                form.shownExamination()->examination()->details);
        QCOMPARE(form.Recorder()->Unsaved(), 2);

        form.BtnSTATClick();
        const QString note = form.LabelStatOdniesienie->text();
        QVERIFY2(note.contains(QStringLiteral("nie jest otwarta")), qPrintable(note));

        QSignalSpy written(&form, &TForm1::reportWritten);
        const QString path = db.File("niezapisane.pdf");
        form.WriteReport(*form.shownExamination()->examination(), path);
        QVERIFY(Eventually([&] { return written.size() == 1; }));
        QCOMPARE(ModeOf(path), mode_t(0600));
        const QString text = PdfText(path);
        QVERIFY(text.contains(form.shownExamination()->examination()->id));
        QVERIFY(text.contains(QStringLiteral("nie jest otwarta")));

        // NOWY: nothing is shown any more.
        form.NOWYClick();
        QVERIFY(!form.ActionRaportPdf->isEnabled());
        QVERIFY(!form.ActionDrukuj->isEnabled());
        QCOMPARE(form.LabelStatOdniesienie->text(),
                 QStringLiteral("Nie pokazano żadnego badania."));
    }

    // Among 40 earlier examinations of the program: ranks for the whole group, and each
    // narrowing changes who is in it; the report made now uses the narrowing shown.
    void referenceBoxRanksAndNarrows() {
        Database db(true);
        const records::Examination x = report::samples::Examination();
        QVERIFY(db.Store().saveExamination(x).ok());
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        form.ShowArchival(x, Who(report::samples::Examinee()));
        form.BtnSTATClick();

        const struct {
            bool sameSex;
            int ageItem;    // 0 everyone, 1 ±5 years, 2 ±10 years
            QString first;  // the box's first line
        } cases[] = {
            {false, 0, QStringLiteral("Grupa: 40 badań, 2023-01-02 – 2023-10-02")},
            {true, 0, QStringLiteral("Grupa: 30 badań, 2023-01-02 – 2023-07-24")},
            {true, 1, QStringLiteral("za mała grupa odniesienia (20)")},
            {false, 1, QStringLiteral("Grupa: 30 badań, 2023-01-02 – 2023-10-02")},
            {false, 0, QStringLiteral("Grupa: 40 badań, 2023-01-02 – 2023-10-02")},
        };
        for (const auto& c : cases) {
            form.CheckBoxStatPlec->setChecked(c.sameSex);
            form.ComboBoxStatWiek->setCurrentIndex(c.ageItem);
            QVERIFY2(
                Eventually([&] {
                    return form.LabelStatOdniesienie->text().section('\n', 0, 0) == c.first;
                }),
                qPrintable(form.LabelStatOdniesienie->text() + QStringLiteral(" / ") + c.first));
            if (!c.first.startsWith(QStringLiteral("za mała"))) {
                const QStringList lines = form.LabelStatOdniesienie->text().split('\n');
                QCOMPARE(lines.size(), 3);
                QVERIFY(lines[1].startsWith(QStringLiteral("Mediana czasu reakcji")));
                QVERIFY(lines[2].contains(QStringLiteral("ranga centylowa")));
            }
        }

        form.CheckBoxStatPlec->setChecked(true);
        QVERIFY(Eventually([&] {
            return form.LabelStatOdniesienie->text().startsWith(QStringLiteral("Grupa: 30"));
        }));
        QSignalSpy written(&form, &TForm1::reportWritten);
        const QString path = db.File("kobiety.pdf");
        form.WriteReport(x, path);
        QVERIFY(Eventually([&] { return written.size() == 1; }));
        const QString text = PdfText(path);
        QVERIFY(text.contains(QStringLiteral("Grupa: 30 badań")));
        QVERIFY(text.contains(QStringLiteral("kobiety")));

        // An answer for an examination no longer shown is dropped: the store answers in
        // order, so once a later call is answered, the lookup's answer has come too.
        form.CheckBoxStatPlec->setChecked(false);
        form.NOWYClick();
        bool after = false;
        form.storeSession()->store()->call<int>(
            &form, [](records::ExaminationStore&) { return records::Result<int>(0); },
            [&](const records::Result<int>&) { after = true; });
        QVERIFY(Eventually([&] { return after; }));
        QCOMPARE(form.LabelStatOdniesienie->text(),
                 QStringLiteral("Nie pokazano żadnego badania."));
    }

    // The norms over the histogram: each shown examination scored by its examinee's sex and
    // age on its day in the table in use, with the earlier examinations newest first and the
    // change against the last one; the same in the report; and kept up to date when the
    // examinee or the table in use changes.
    void normsOfTheShownExamination() {
        Database db;
        records::ExaminationStore& s = db.Store();
        QVERIFY(s.saveNormTables(
            {WomensTable(QStringLiteral("kobiety")), WomensTable(QStringLiteral("druga"))}));
        QCOMPARE(s.normTableInUse(2).value()->name, QStringLiteral("kobiety"));
        // Born 14 September 1986.
        const records::Examinee anna = report::samples::Examinee();
        records::Examinee noSex = records::samples::MakeExaminee(20, QStringLiteral("N-1"));
        noSex.birthDate = anna.birthDate;
        records::Examinee noBirth = records::samples::MakeExaminee(21, QStringLiteral("N-2"));
        noBirth.sex = records::Sex::Female;
        QVERIFY(s.saveExaminee(noSex) && s.saveExaminee(noBirth));
        // Median 0.35 s, mean 0.35 s, deviation 0.05 s, errors 2 (br, nP; brP is none).
        const auto median35 = {protocol::ReactionCode(30), protocol::ReactionCode(35),
                               protocol::ReactionCode(40), protocol::kNoReaction,
                               protocol::kWrongButton,     protocol::kNoReactionCorrect};
        // Anna's past: median 0.28 s with 1 error at 36, 0.37 s with 1 error at 37.
        QVERIFY(s.saveExamination(ScoredExamination(1, anna.id, QDate(2023, 5, 10),
                                                    {27, 28, 29, protocol::kNoReaction})));
        QVERIFY(s.saveExamination(ScoredExamination(2, anna.id, QDate(2023, 11, 20),
                                                    {37, 37, 37, protocol::kWrongButton})));
        const records::Examination at37 =
            ScoredExamination(3, anna.id, QDate(2024, 9, 13), median35);
        const records::Examination birthday =
            ScoredExamination(4, anna.id, QDate(2024, 9, 14), median35);
        const records::Examination sexless =
            ScoredExamination(5, noSex.id, QDate(2024, 3, 5), median35);
        const records::Examination ageless =
            ScoredExamination(6, noBirth.id, QDate(2024, 3, 5), median35);
        const records::Examination noOne =
            ScoredExamination(7, QString(), QDate(2024, 3, 5), median35);
        for (const records::Examination& x : {at37, birthday, sexless, ageless, noOne})
            QVERIFY(s.saveExamination(x));

        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        auto column = [&](int col) {
            QStringList cells;
            for (int row = 0; row < form.normsTable->rowCount(); ++row) {
                const QTableWidgetItem* item = form.normsTable->item(row, col);
                cells << (item ? item->text() : QString());
            }
            return cells;
        };
        auto titles = [&] {
            QStringList t;
            for (int col = 0; col < form.normsTable->columnCount(); ++col)
                t << form.normsTable->horizontalHeaderItem(col)->text();
            return t;
        };
        auto shows = [&](const records::Examination& x) {
            form.ShowArchival(x, QString());
            form.BtnSTATClick();
            return Eventually([&] {
                return !form.normsHeadingLabel->text().isEmpty() &&
                       form.normsHeadingLabel->text() != QStringLiteral("Wyszukiwanie…");
            });
        };

        // Shown over the histogram when asked for, the histogram again when asked.
        QVERIFY(shows(at37));
        QVERIFY(!form.normsGroupBox->isVisible());
        fx.Click(form.normsButton);
        QVERIFY(form.normsGroupBox->isVisible());
        QCOMPARE(form.normsGroupBox->geometry(), form.GroupBoxStatRozklad->geometry());
        QCOMPARE(form.PanelSTAT->childAt(form.GroupBoxStatRozklad->geometry().center()),
                 form.normsTable->viewport());
        QCOMPARE(form.normsButton->text(), QStringLiteral("ROZKŁAD"));

        const QString mean = QStringLiteral("0,35 s");
        const QString deviation = QStringLiteral("0,05 s");
        const struct {
            const char* what;
            records::Examination x;
            QString heading;  // its last line
            QStringList now;  // this examination's column
        } cases[] = {
            {"37 the day before her birthday",
             at37,
             QStringLiteral("Grupy: kobiety, 25-37 lat (mediana); wszyscy (błędy)."),
             {QStringLiteral("0,35 s (6)"), mean, deviation, QStringLiteral("2 (5)")}},
            {"38 on her birthday, a median beyond the bands",
             birthday,
             QStringLiteral("Grupy: kobiety, od 38 lat (mediana); wszyscy (błędy)."),
             {QStringLiteral("0,35 s (poza tabelą)"), mean, deviation, QStringLiteral("2 (5)")}},
            {"no sex",
             sexless,
             QStringLiteral("Brak danych do normy (płeć lub data urodzenia)."),
             {QStringLiteral("0,35 s (brak danych do normy)"), mean, deviation,
              QStringLiteral("2 (5)")}},
            {"no birth date",
             ageless,
             QStringLiteral("Brak danych do normy (płeć lub data urodzenia)."),
             {QStringLiteral("0,35 s (brak danych do normy)"), mean, deviation,
              QStringLiteral("2 (5)")}},
        };
        for (const auto& c : cases) {
            QVERIFY2(shows(c.x), c.what);
            QCOMPARE(form.normsHeadingLabel->text(),
                     QStringLiteral("Tabela norm „kobiety”, skala sten.\n") + c.heading);
            QCOMPARE(column(0), c.now);
        }

        // Anna's past, newest first, each scored at her age on its day (36, then 37).
        QVERIFY(shows(birthday));
        QCOMPARE(titles(), QStringList({"to badanie", "2024-09-13", "2023-11-20", "2023-05-10"}));
        QCOMPARE(column(2), QStringList({"0,37 s (6)", "0,37 s", "0,00 s", "1 (7)"}));
        QCOMPARE(column(3), QStringList({"0,28 s (8)", "0,28 s", "0,01 s", "1 (7)"}));
        QCOMPARE(
            form.normsChangeLabel->text(),
            QStringLiteral("Zmiana od 2024-09-13: mediana ±0,00 s, błędy ±0; sten: błędy ±0."));
        QVERIFY(shows(at37));
        QCOMPARE(
            form.normsChangeLabel->text(),
            QStringLiteral("Zmiana od 2023-11-20: mediana −0,02 s, błędy +1; sten: mediana ±0, "
                           "błędy −2."));

        // The report prints the same.
        QSignalSpy written(&form, &TForm1::reportWritten);
        const QString path = db.File("normy.pdf");
        form.WriteReport(at37, path);
        QVERIFY(Eventually([&] { return written.size() == 1; }));
        const QString text = PdfText(path);
        for (const QString& wanted :
             {QStringLiteral("Normy i wcześniejsze badania"),
              QStringLiteral("Tabela norm „kobiety”, skala sten."),
              QStringLiteral("Grupy: kobiety, 25-37 lat (mediana); wszyscy (błędy)."),
              QStringLiteral("to badanie 0,35 s (6) 0,35 s 0,05 s 2 (5)"),
              QStringLiteral("2023-11-20 0,37 s (6) 0,37 s 0,00 s 1 (7)"),
              QStringLiteral("2023-05-10 0,28 s (8) 0,28 s 0,01 s 1 (7)"),
              QStringLiteral("Zmiana od 2023-11-20: mediana −0,02 s, błędy +1")}) {
            QVERIFY2(text.contains(wanted), qPrintable(wanted + QStringLiteral("\n") + text));
        }

        // No one's: nothing scored, and the report has no such section.
        QVERIFY(shows(noOne));
        QCOMPARE(form.normsHeadingLabel->text(),
                 QStringLiteral("Badanie bez badanego: bez norm i wcześniejszych badań."));
        QCOMPARE(form.normsTable->columnCount(), 0);

        // Kept up to date: the examinee given a sex at this station, another table put in use.
        QVERIFY(shows(sexless));
        records::Examinee given = noSex;
        given.sex = records::Sex::Female;
        given.changed = records::Moment::now();
        form.storeSession()->store()->call<bool>(
            &form,
            [given](records::ExaminationStore& st) -> records::Result<bool> {
                if (records::Result<void> saved = st.saveExaminee(given); !saved)
                    return saved.error();
                return true;
            },
            [](const records::Result<bool>&) {});
        QVERIFY2(Eventually([&] { return column(0).value(0) == QStringLiteral("0,35 s (6)"); }),
                 qPrintable(column(0).join(QLatin1Char('|'))));
        form.storeSession()->store()->call<bool>(
            &form,
            [](records::ExaminationStore& st) -> records::Result<bool> {
                if (records::Result<void> used = st.useNormTable(QStringLiteral("druga")); !used)
                    return used.error();
                return true;
            },
            [](const records::Result<bool>&) {});
        QVERIFY(Eventually([&] {
            return form.normsHeadingLabel->text().startsWith(QStringLiteral("Tabela norm „druga”"));
        }));

        // An answer for an examination no longer shown is dropped.
        form.NOWYClick();
        bool after = false;
        form.storeSession()->store()->call<int>(
            &form, [](records::ExaminationStore&) { return records::Result<int>(0); },
            [&](const records::Result<int>&) { after = true; });
        QVERIFY(Eventually([&] { return after; }));
        QCOMPARE(form.normsTable->columnCount(), 0);
    }

    // The two items act on what the views show: enabled with a filed result or an opened
    // examination, disabled once PRZEŚLIJ PARAMETRY, START or NOWY starts anew or another
    // reply takes an archival examination's place.
    void itemsFollowTheShownExamination() {
        Database db;
        const records::Examination x = report::samples::Examination();
        QVERIFY(db.Store().saveExamination(x).ok());
        WindowFixture fx;
        fx.UseDatabase(db.Path());
        TForm1& form = fx.Shown();
        QVERIFY(Eventually([&] { return form.storeSession()->isOpen(); }));
        const protocol::SummaryResults summary =
            report::samples::SummaryOf(report::samples::Details(30));
        const protocol::ProgramDetails program{110, {{1, 0, 1}}};
        const struct {
            const char* step;
            std::function<void()> act;
            bool enabled;
        } steps[] = {
            {"opened from the history", [&] { form.ShowArchival(x, QString()); }, true},
            {"program details", [&] { form.ReplyAccepted(program, Frame(program)); }, false},
            {"opened again", [&] { form.ShowArchival(x, QString()); }, true},
            {"NOWY", [&] { form.NOWYClick(); }, false},
            {"opened again", [&] { form.ShowArchival(x, QString()); }, true},
            {"START", [&] { form.ButtonStartClick(); }, false},
            {"a summary", [&] { form.ReplyAccepted(summary, Frame(summary)); }, true},
            {"program details", [&] { form.ReplyAccepted(program, Frame(program)); }, true},
            {"PRZEŚLIJ PARAMETRY", [&] { form.ButtonPrzeslijClick(); }, false},
        };
        for (const auto& s : steps) {
            s.act();
            QVERIFY2(form.ActionRaportPdf->isEnabled() == s.enabled, s.step);
            QVERIFY2(form.ActionDrukuj->isEnabled() == s.enabled, s.step);
            QVERIFY2(form.shownExamination()->examination().has_value() == s.enabled, s.step);
        }
    }
};

TARVOLIN_WINDOW_TEST_MAIN(ReportTest)
#include "ReportTest.moc"
