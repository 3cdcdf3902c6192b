// The examination the result views show, from the window's side: its report saved as a PDF
// file or printed (menu "Badania"), and its reference group in the corner of STATYSTYKA,
// narrowed as the examiner picks there. The store is asked on its own thread; the file and
// print dialogs and every box are opened without a loop of their own, so the device workflow
// is never held up. A report of an examination the database does not have (not open, or not
// saved yet) is made from the record the window holds.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "report/ExaminationReport.h"
#include "tarvolin/Version.h"
#include "window/Controls.h"
#include "window/ExamineeDialog.h"
#include "window/SaveFolder.h"
#include "window/UnitForm.h"

namespace tarvolin::window {
namespace {

// Names no person: the day of the examination and the start of its id.
QString DefaultReportName(const records::Examination& x) {
    return QStringLiteral("raport-%1-%2.pdf")
        .arg(x.finished.localDate().toString(Qt::ISODate), x.id.left(8));
}

}  // namespace

void TForm1::CreateReportControls() {
    ActionRaportPdf = new QAction(QStringLiteral("&Raport PDF…"), this);
    ActionRaportPdf->setObjectName(QStringLiteral("ActionRaportPdf"));
    ActionDrukuj = new QAction(QStringLiteral("&Drukuj…"), this);
    ActionDrukuj->setObjectName(QStringLiteral("ActionDrukuj"));
    ActionDrukuj->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    MenuBadania->insertAction(ActionEksportCsv, ActionRaportPdf);
    MenuBadania->insertAction(ActionEksportCsv, ActionDrukuj);
    MenuBadania->insertSeparator(ActionEksportCsv);
    connect(ActionRaportPdf, &QAction::triggered, this, &TForm1::RaportPdfClick);
    connect(ActionDrukuj, &QAction::triggered, this, &TForm1::DrukujClick);

    CheckBoxStatPlec->setToolTip(QStringLiteral("Tylko badania osób tej samej płci co badany"));
    ComboBoxStatWiek->addItem(QStringLiteral("wiek: wszyscy"), 0);
    ComboBoxStatWiek->addItem(QStringLiteral("wiek: ±5 lat"), 5);
    ComboBoxStatWiek->addItem(QStringLiteral("wiek: ±10 lat"), 10);
    ComboBoxStatWiek->setToolTip(
        QStringLiteral("Tylko badania osób w wieku badanego (w dniu badania), z tą różnicą"));
    ComboBoxStatWiek->setAccessibleName(QStringLiteral("Wiek w grupie odniesienia"));
    LabelStatOdniesienie->setTextFormat(Qt::PlainText);
    LabelStatOdniesienie->setWordWrap(true);
    LabelStatOdniesienie->setAccessibleName(QStringLiteral("Grupa odniesienia"));
    connect(CheckBoxStatPlec, &QCheckBox::toggled, this, &TForm1::NarrowingChanged);
    connect(ComboBoxStatWiek, &QComboBox::currentIndexChanged, this, &TForm1::NarrowingChanged);

    connect(shown_, &ShownExamination::changed, this, &TForm1::ShownChanged);
    connect(shown_, &ShownExamination::archivalChanged, LabelArchiwum, &QWidget::setVisible);
    connect(shown_, &ShownExamination::archivalChanged, this, &TForm1::ShowWhoseResult);
    connect(shown_, &ShownExamination::referenceChanged, this, &TForm1::ShowReference);
    connect(shown_, &ShownExamination::reportFailed, this, [this](const QString& message) {
        ShowReportProblem(QStringLiteral("Nie utworzono raportu.\n\n%1").arg(message));
    });
    shown_->forget();
}

// ---- The shown examination

void TForm1::ShownChanged() {
    // A result filed now is the examinee's chosen at its START (the choice is locked meanwhile);
    // an archival one was named by ShowArchival.
    if (const auto& x = shown_->examination(); x && !shown_->isArchival()) {
        if (examinee_ && examinee_->id == x->examineeId)
            shownExamineeText_ = ExamineeText(*examinee_);
        else if (x->id != shownId_)
            shownExamineeText_.clear();
        shownId_ = x->id;
    }
    ShowWhoseResult();
    const bool reportable = shown_->reportable();
    ActionRaportPdf->setEnabled(reportable);
    ActionDrukuj->setEnabled(reportable);
    if (FrontPanel() == PanelSTAT) {
        shown_->lookUpReference();
        shown_->lookUpNorms();
    }
}

void TForm1::ForgetShownExamination() {
    shown_->forget();
}

void TForm1::LookUpReference() {
    shown_->lookUpReference();
}

void TForm1::NarrowingChanged() {
    report::ReferenceNarrowing n;
    n.sameSex = CheckBoxStatPlec->isChecked();
    if (const int band = ComboBoxStatWiek->currentData().toInt(); band > 0)
        n.ageBand = band;
    shown_->setNarrowing(n);
    shown_->lookUpReference();
}

// ---- The reference group box

void TForm1::ShowReference(const QString& text, const QString& tip) {
    LabelStatOdniesienie->SetFittedCaption(text, tip);
}

// ---- Reports

void TForm1::ShowReportProblem(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(kTitle), text,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("RaportProblem"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->open();
}

void TForm1::RaportPdfClick() {
    if (!shown_->examination())
        return;
    auto* files = new QFileDialog(this, QStringLiteral("Zapisz raport PDF"));
    files->setObjectName(QStringLiteral("RaportFile"));
    files->setAttribute(Qt::WA_DeleteOnClose);
    files->setAcceptMode(QFileDialog::AcceptSave);
    files->setNameFilter(QStringLiteral("Pliki PDF (*.pdf)"));
    files->setDefaultSuffix(QStringLiteral("pdf"));
    files->setDirectory(SaveFolder());
    files->selectFile(DefaultReportName(*shown_->examination()));
    // The examination shown now, whatever the device reports while the dialog is open.
    connect(files, &QFileDialog::fileSelected, this,
            [this, x = *shown_->examination()](const QString& path) {
                RememberSaveFolder(path);
                WriteReport(x, path);
            });
    files->open();
}

void TForm1::WriteReport(const records::Examination& x, const QString& path) {
    shown_->makeReport(x, examinee_, [this, path](const report::ReportData& data) {
        const report::ReportOutcome outcome = report::WritePdfReport(data, path);
        if (!outcome.ok()) {
            ShowReportProblem(QStringLiteral("Nie zapisano raportu.\n\n%1").arg(outcome.error));
            return;
        }
        auto* done = new QMessageBox(
            QMessageBox::Information, QStringLiteral("Raport PDF"),
            QStringLiteral("Zapisano raport w pliku:\n%1").arg(QDir::toNativeSeparators(path)),
            QMessageBox::Ok, this);
        done->setObjectName(QStringLiteral("RaportDone"));
        done->setAttribute(Qt::WA_DeleteOnClose);
        done->setTextFormat(Qt::PlainText);
        done->open();
        emit reportWritten(path);
    });
}

void TForm1::DrukujClick() {
    if (!shown_->examination())
        return;
    if (!printer_)
        printer_ = std::make_shared<QPrinter>(QPrinter::HighResolution);
    report::SetUpReportPrinter(*printer_);
    auto* dialog = new QPrintDialog(printer_.get(), this);
    dialog->setObjectName(QStringLiteral("RaportDruk"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this,
            [this, x = *shown_->examination(), printer = printer_] { PrintReport(x, printer); });
    dialog->open();
}

void TForm1::PrintReport(const records::Examination& x, std::shared_ptr<QPrinter> printer) {
    shown_->makeReport(x, examinee_, [this, printer](const report::ReportData& data) {
        const report::ReportOutcome outcome = report::RenderReport(*printer, data);
        if (!outcome.ok()) {
            ShowReportProblem(QStringLiteral("Nie wydrukowano raportu.\n\n%1").arg(outcome.error));
            return;
        }
        emit reportPrinted(outcome.pages);
    });
}

}  // namespace tarvolin::window
