// Keeping every examination from the window's side: the examinee of the next START (the
// "Badany" group and menu), the store opened on its own thread after the window is shown,
// saving through ExaminationRecorder, the boxes that say when the database cannot keep a
// result, the history and the archival view of a stored examination, the CSV export and an
// examinee's data.
// Nothing here waits for the store on the UI thread, and no box here runs a loop of its own
// while the device workflow could be waiting, so the workflow's order of effects stays.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextDocument>

#include "records/StationSettings.h"
#include "records/StoreThread.h"
#include "session/CsvExportJob.h"
#include "tarvolin/Version.h"
#include "window/AuditDialog.h"
#include "window/Controls.h"
#include "window/EraseExamineeDialog.h"
#include "window/ExamineeDataDialog.h"
#include "window/ExamineeDialog.h"
#include "window/HistoryDialog.h"
#include "window/NormsDialog.h"
#include "window/SaveFolder.h"
#include "window/StationSettingsDialog.h"
#include "window/UnitForm.h"

namespace tarvolin::window {
namespace {

QAction* MenuAction(QMenu* menu, const char* text, const char* name, const QKeySequence& keys) {
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(keys);
    return a;
}

// A personal text on a label of fixed width: shown whole when it fits, cut with "…" when it
// does not, never read as markup; the whole text stays available to a screen reader and as the
// tooltip.
void ShowPersonalText(TLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    const int room = label->width() - 2 * label->margin();
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, room));
    label->setAccessibleDescription(text);
    label->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text));
}

}  // namespace

void TForm1::CreateRecordControls() {
    MenuBadany = MenuGlowne->addMenu(QStringLiteral("&Badany"));
    MenuBadany->setObjectName(QStringLiteral("MenuBadany"));
    ActionNowyBadany = MenuAction(MenuBadany, "&Nowy badany…", "ActionNowyBadany",
                                  QKeySequence(Qt::CTRL | Qt::Key_N));
    ActionWybierzBadanego = MenuAction(MenuBadany, "&Wybierz badanego…", "ActionWybierzBadanego",
                                       QKeySequence(Qt::CTRL | Qt::Key_B));
    ActionEdytujBadanego = MenuAction(MenuBadany, "&Edytuj badanego…", "ActionEdytujBadanego",
                                      QKeySequence(Qt::CTRL | Qt::Key_E));
    examineeDataAction =
        MenuAction(MenuBadany, "&Dane badanego…", "examineeDataAction", QKeySequence());
    MenuBadany->addSeparator();
    ActionBezBadanego = MenuAction(MenuBadany, "Bez &badanego", "ActionBezBadanego",
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    MenuBadany->addSeparator();
    eraseExamineeAction =
        MenuAction(MenuBadany, "&Usuń badanego…", "eraseExamineeAction", QKeySequence());

    // The examinations; reports and printing join this menu.
    MenuBadania = MenuGlowne->addMenu(QStringLiteral("Bada&nia"));
    MenuBadania->setObjectName(QStringLiteral("MenuBadania"));
    ActionHistoria = MenuAction(MenuBadania, "&Historia badań", "ActionHistoria",
                                QKeySequence(Qt::CTRL | Qt::Key_H));
    auditLogAction = MenuAction(MenuBadania, "Dziennik &zmian…", "auditLogAction", QKeySequence());
    MenuBadania->addSeparator();
    ActionEksportCsv = MenuAction(MenuBadania, "&Eksport CSV…", "ActionEksportCsv",
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    normsAction = MenuAction(MenuBadania, "N&ormy…", "normsAction", QKeySequence());
    MenuBadania->addSeparator();
    // Always at hand: a database that does not open is mended here.
    ActionUstawieniaStanowiska = MenuAction(MenuBadania, "&Ustawienia stanowiska…",
                                            "ActionUstawieniaStanowiska", QKeySequence());

    LabelBadanyKod->setTextFormat(Qt::PlainText);
    LabelBadanyNazwisko->setTextFormat(Qt::PlainText);
    LabelArchiwum->setTextFormat(Qt::PlainText);
    LabelArchiwum->setWordWrap(false);
    LabelArchiwum->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    LabelArchiwum->setAccessibleName(QStringLiteral("Badanie z archiwum"));
    whoseResultLabel = new TLabel(Panel2);
    whoseResultLabel->setObjectName(QStringLiteral("whoseResultLabel"));
    whoseResultLabel->setGeometry(LabelArchiwum->geometry());
    whoseResultLabel->setFont(LabelArchiwum->font());
    whoseResultLabel->setPalette(LabelArchiwum->palette());
    whoseResultLabel->setTextFormat(Qt::PlainText);
    whoseResultLabel->setWordWrap(false);
    whoseResultLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    whoseResultLabel->setAccessibleName(QStringLiteral("Czyj wynik"));
    whoseResultLabel->hide();

    // Until a database is open there is nothing to find or keep examinees in.
    for (QAction* a : {ActionNowyBadany, ActionWybierzBadanego, ActionEdytujBadanego,
                       ActionBezBadanego, examineeDataAction, eraseExamineeAction, ActionHistoria,
                       auditLogAction, ActionEksportCsv, normsAction})
        a->setEnabled(false);
    ButtonBadanyWybierz->setEnabled(false);
    ButtonBadanyBez->setEnabled(false);
}

void TForm1::ConnectRecordHandlers() {
    connect(ActionNowyBadany, &QAction::triggered, this, &TForm1::NowyBadanyClick);
    connect(ActionWybierzBadanego, &QAction::triggered, this, &TForm1::WybierzBadanegoClick);
    connect(ActionEdytujBadanego, &QAction::triggered, this, &TForm1::EdytujBadanegoClick);
    connect(ActionBezBadanego, &QAction::triggered, this, &TForm1::BezBadanegoClick);
    connect(eraseExamineeAction, &QAction::triggered, this, &TForm1::eraseExamineeClicked);
    connect(ActionHistoria, &QAction::triggered, this, &TForm1::HistoriaClick);
    connect(ActionEksportCsv, &QAction::triggered, this, &TForm1::EksportCsvClick);
    connect(normsAction, &QAction::triggered, this, &TForm1::normsClicked);
    connect(examineeDataAction, &QAction::triggered, this, &TForm1::examineeDataClicked);
    connect(auditLogAction, &QAction::triggered, this, &TForm1::auditLogClicked);
    connect(ActionUstawieniaStanowiska, &QAction::triggered, this,
            &TForm1::UstawieniaStanowiskaClick);
    connect(ButtonBadanyWybierz, &QPushButton::clicked, this, &TForm1::WybierzBadanegoClick);
    connect(ButtonBadanyBez, &QPushButton::clicked, this, &TForm1::BezBadanegoClick);
    ConnectStoreSession();
}

// ---- The store

void TForm1::ConnectStoreSession() {
    connect(storeSession_, &StoreSession::openAnswered, this, &TForm1::StoreOpened);
    connect(storeSession_, &StoreSession::problem, this,
            [this](const QString& text) { ShowStoreProblem(text); });
    connect(storeSession_, &StoreSession::unsavedLineChanged, this,
            [this](const StatusLine& line) { ShowStatusLine(LabelNiezapisane, line); });
    connect(storeSession_, &StoreSession::outboxLineChanged, this,
            [this](const StatusLine& line) { ShowStatusLine(LabelOczekuje, line); });
    connect(storeSession_, &StoreSession::changed, this, &TForm1::StoreChanged);
}

// The history follows the store by itself; the group follows the chosen examinee wherever
// she was edited (the history's own dialogs, another station through the outbox).
void TForm1::StoreChanged(const records::StoreChange& change) {
    // Erased (here or through another dialog): nothing of them stays on show.
    if (change.kind == records::StoreChange::Kind::ExamineeErased) {
        if (const auto& x = shown_->examination(); x && x->examineeId == change.examineeId) {
            shownExamineeText_.clear();
            ShowWhoseResult();
        }
        if (examinee_ && examinee_->id == change.examineeId)
            SetExaminee(std::nullopt);
        return;
    }
    if (change.kind != records::StoreChange::Kind::ExamineeSaved || !examinee_ ||
        change.examineeId != examinee_->id || !storeSession_->store())
        return;
    storeSession_->store()->call<records::Examinee>(
        this, [id = change.examineeId](records::ExaminationStore& s) { return s.examineeById(id); },
        [this](const records::Result<records::Examinee>& r) {
            // Chosen meanwhile: someone else, or no one.
            if (r && examinee_ && examinee_->id == r.value().id)
                SetExaminee(r.value());
        });
}

void TForm1::OpenDatabase() {
    if (!storeSession_->database() || recorder_)
        return;
    const StationInfo station = Station();
    storeSession_->setActor({station.station, station.examiner});
    storeSession_->open();
    recorder_ = new ExaminationRecorder(station, this);
    recorder_->SetStore(storeSession_->store());
    connect(recorder_, &ExaminationRecorder::unsavedChanged, storeSession_,
            &StoreSession::setUnsaved);
    connect(recorder_, &ExaminationRecorder::saveFailed, storeSession_, &StoreSession::saveFailed);
    connect(recorder_, &ExaminationRecorder::filed, shown_, &ShownExamination::showCurrent);
    // A database that did not open is tried again before results are.
    recorder_->SetBeforeRetry([this] { storeSession_->reopen(); });
    connect(storeSession_, &StoreSession::opened, recorder_, &ExaminationRecorder::RetryNow);
}

void TForm1::StoreOpened(bool ok) {
    for (QAction* a :
         {ActionHistoria, auditLogAction, ActionEksportCsv, normsAction, examineeDataAction})
        a->setEnabled(ok);
    UpdateExamineeChoice();
    emit storeReady(ok);
}

QMessageBox* TForm1::StoreProblemBox() const {
    return storeBox_.data();
}

void TForm1::ShowStoreProblem(const QString& text, QWidget* over) {
    QWidget* owner = over ? over : this;
    if (!storeBox_) {
        storeBox_ = new QMessageBox(QMessageBox::Warning, QString::fromLatin1(kTitle), text,
                                    QMessageBox::Ok, owner);
        storeBox_->setObjectName(QStringLiteral("StoreProblem"));
        storeBox_->setTextFormat(Qt::PlainText);
        storeBox_->setWindowModality(Qt::NonModal);
    } else if (storeBox_->parentWidget() != owner) {
        // Over the window whose action failed, so that window is not pushed behind.
        storeBox_->setParent(owner, storeBox_->windowFlags());
    }
    storeBox_->setText(text);
    storeBox_->show();
    storeBox_->raise();
    storeBox_->activateWindow();
}

void TForm1::RecordReply(const protocol::Reply& reply, const link::FrameBytes& frame) {
    if (recorder_)
        recorder_->ReplyAccepted(delivering_, reply, frame, SelectedProgram(), SelectedLayout());
}

void TForm1::ShowStatusLine(TLabel* label, const StatusLine& line) {
    label->SetCaption(line.text);
    label->setVisible(line.visible());
    label->setToolTip(line.toolTip);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(line.colour));
    label->setPalette(palette);
}

StationInfo TForm1::Station() const {
    StationInfo s = StationInfo::OfThisMachine();
    if (station_ && !station_->trimmed().isEmpty())
        s.station = station_->trimmed();
    return s;
}

bool TForm1::CloseWithUnsaved() {
    if (!recorder_ || recorder_->Unsaved() == 0 || closeAsked_)
        return true;
    if (closePending_)
        return false;
    closePending_ = true;
    auto ask = [this] {
        if (recorder_->Unsaved() == 0) {
            closePending_ = false;
            close();
            return;
        }
        auto* box = new QMessageBox(
            QMessageBox::Warning, QString::fromLatin1(kTitle),
            QStringLiteral("Wyników %1 badań nie zapisano w bazie danych. Po zamknięciu programu "
                           "zostaną utracone.\n\nZamknąć mimo to?")
                .arg(recorder_->Unsaved()),
            QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("UnsavedOnClose"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        QPushButton* lose =
            box->addButton(QStringLiteral("Zamknij bez zapisu"), QMessageBox::DestructiveRole);
        lose->setObjectName(QStringLiteral("ButtonZamknijBezZapisu"));
        QPushButton* stay = box->addButton(QStringLiteral("Nie zamykaj"), QMessageBox::RejectRole);
        stay->setObjectName(QStringLiteral("ButtonNieZamykaj"));
        box->setDefaultButton(stay);
        connect(lose, &QPushButton::clicked, this, [this] {
            closeAsked_ = true;
            recorder_->DiscardUnsaved();
            close();
        });
        connect(box, &QMessageBox::finished, this, [this] { closePending_ = false; });
        box->open();
    };
    // One more try first; the question comes only if it fails too.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(recorder_, &ExaminationRecorder::idle, this, [this, once, ask] {
        disconnect(*once);
        ask();
    });
    recorder_->RetryNow();
    if (!recorder_->Busy()) {
        disconnect(*once);
        ask();
    }
    return false;
}

// ---- The examinee

void TForm1::SetExaminee(std::optional<records::Examinee> examinee) {
    examinee_ = std::move(examinee);
    if (examinee_) {
        ShowPersonalText(LabelBadanyKod, examinee_->code);
        ShowPersonalText(LabelBadanyNazwisko,
                         (examinee_->surname + QLatin1Char(' ') + examinee_->givenNames).trimmed());
    } else {
        ShowPersonalText(LabelBadanyKod, QString());
        LabelBadanyKod->setText(QStringLiteral("Nie wybrano"));
        ShowPersonalText(LabelBadanyNazwisko, QString());
    }
    UpdateExamineeChoice();
    ShowWhoseResult();
}

void TForm1::ShowWhoseResult() {
    const QString text = shown_->isArchival()
                             ? QString()  // the archival marker names whose it is
                             : session::WhoseResult(shown_->examination(), shownExamineeText_,
                                                    examinee_ ? examinee_->id : QString());
    const int room = whoseResultLabel->width() - 4;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = whoseResultLabel->fontMetrics().elidedText(line, Qt::ElideRight, room);
    whoseResultLabel->setText(lines.join(QLatin1Char('\n')));
    whoseResultLabel->setAccessibleDescription(text);
    whoseResultLabel->setToolTip(text);
    whoseResultLabel->setVisible(!text.isEmpty());
}

// While the device waits, the examinee stays the one START was pressed for, as the program and
// layout do: the record goes to that person, so the window must go on naming them.
void TForm1::UpdateExamineeChoice() {
    const bool open = storeSession_->isOpen();
    const bool choosable = open && !waiting_;
    for (QAction* a : {ActionNowyBadany, ActionWybierzBadanego})
        a->setEnabled(choosable);
    ButtonBadanyWybierz->setEnabled(choosable);
    ActionBezBadanego->setEnabled(choosable && examinee_.has_value());
    ButtonBadanyBez->setEnabled(choosable && examinee_.has_value());
    ActionEdytujBadanego->setEnabled(open && examinee_.has_value());
    // Not while the device examines someone: the record goes to the one chosen at START.
    eraseExamineeAction->setEnabled(choosable);
}

void TForm1::OpenExamineeDialog(int mode) {
    if (!storeSession_->store())
        return;
    const auto m = static_cast<ExamineeDialog::Mode>(mode);
    auto* dialog = new ExamineeDialog(*storeSession_->store(), m, Station().station, this,
                                      m == ExamineeDialog::Mode::Edit ? examinee_ : std::nullopt);
    connect(dialog, &ExamineeDialog::chosen, this,
            [this](const records::Examinee& e) { SetExaminee(e); });
    dialog->open();
}

void TForm1::eraseExamineeClicked() {
    eraseExaminee(QString());
}

// The erasure, for the current examinee or for one picked by id (the retention list of
// "Dane badanego…").
void TForm1::eraseExaminee(const QString& examineeId) {
    if (!storeSession_->store())
        return;
    if (!eraseExamineeAction->isEnabled()) {
        // The examination under way is filed under whoever was chosen at START.
        QMessageBox::information(this, QString::fromLatin1(kTitle),
                                 QStringLiteral("Badanego można usunąć po zakończeniu badania."));
        return;
    }
    auto* dialog =
        new EraseExamineeDialog(*storeSession_->store(), Station().station, examinee_, this);
    if (!examineeId.isEmpty())
        dialog->pickById(examineeId);
    dialog->open();
}

void TForm1::NowyBadanyClick() {
    OpenExamineeDialog(int(ExamineeDialog::Mode::Create));
}

void TForm1::WybierzBadanegoClick() {
    OpenExamineeDialog(int(ExamineeDialog::Mode::Choose));
}

void TForm1::EdytujBadanegoClick() {
    if (examinee_)
        OpenExamineeDialog(int(ExamineeDialog::Mode::Edit));
}

void TForm1::BezBadanegoClick() {
    SetExaminee(std::nullopt);
}

// ---- History and the archival view

void TForm1::HistoriaClick() {
    if (!storeSession_->store())
        return;
    if (!history_) {
        // A window of its own, not one kept above this: an examination opened from it comes to
        // the front here, the history staying open behind. Deleted with this window.
        auto* history = new HistoryDialog(*storeSession_->store(), Station().station, nullptr);
        history_ = history;
        connect(history, &HistoryDialog::openExamination, this,
                [this](const records::Examination& x, const QString& examineeText) {
                    ShowArchival(x, examineeText);
                    raise();
                    activateWindow();
                });
        connect(history, &HistoryDialog::exportRequested, this,
                [this, history](const records::HistoryFilter& f) { ExportCsv(f, history); });
        connect(history, &HistoryDialog::failed, this,
                [this, history](const QString& text) { ShowStoreProblem(text, history); });
    }
    history_->show();
    history_->raise();
    history_->activateWindow();
}

void TForm1::normsClicked() {
    if (!storeSession_->store())
        return;
    if (!norms_) {
        auto* norms = new NormsDialog(*storeSession_->store(), this);
        norms->setAttribute(Qt::WA_DeleteOnClose);
        norms_ = norms;
    }
    norms_->show();
    norms_->raise();
    norms_->activateWindow();
}

// Not modal: the device window stays in use while a person's data is written.
void TForm1::examineeDataClicked() {
    if (!storeSession_->store())
        return;
    if (!examineeData_) {
        auto* dialog = new ExamineeDataDialog(*storeSession_, Station().station, examinee_, this);
        examineeData_ = dialog;
        connect(dialog, &ExamineeDataDialog::eraseRequested, this, &TForm1::eraseExaminee);
    }
    examineeData_->show();
    examineeData_->raise();
    examineeData_->activateWindow();
}

void TForm1::auditLogClicked() {
    if (!storeSession_->store())
        return;
    if (!auditLog_) {
        // Like the history: a window of its own that this one may come in front of.
        auto* log = new AuditDialog(*storeSession_->store(), nullptr);
        auditLog_ = log;
        connect(log, &AuditDialog::failed, this,
                [this, log](const QString& text) { ShowStoreProblem(text, log); });
    }
    auditLog_->show();
    auditLog_->raise();
    auditLog_->activateWindow();
}

void TForm1::ShowArchival(const records::Examination& x, const QString& examineeText) {
    const session::ArchivalMarker marker = session::ArchivalMarker::of(x, examineeText);
    const int room = LabelArchiwum->width() - 4;
    const QString who = LabelArchiwum->fontMetrics().elidedText(marker.who, Qt::ElideRight, room);
    LabelArchiwum->setText(QStringLiteral("ARCHIWUM\n%1\n%2").arg(marker.when, who));
    LabelArchiwum->setAccessibleDescription(marker.description);
    shownExamineeText_ = examineeText.section(QLatin1Char('\n'), 0, 0);

    // The views as a reply would fill them; the device's state (BtnWYN, DetailsRequested, the
    // waiting state) stays as it is.
    GroupBoxWyniki->show();
    GroupBoxSzczegolyProgram->hide();
    GroupBoxSzczegolyUklad->hide();
    if (x.summary) {
        SetSummaryValues(x.summary->values);
        SetSummaryRowsVisible(true);
    } else {
        SetSummaryRowsVisible(false);
    }
    if (x.details) {
        ApplyResultDetails(x.details->results);
    } else {
        ApplyResultDetails({});
        BtnWYK->setEnabled(false);
        BtnSTAT->setEnabled(false);
        PanelSTER->raise();
    }
    shown_->showArchival(x);
}

void TForm1::ClearArchival() {
    shown_->clearArchival();
}

// ---- CSV

void TForm1::EksportCsvClick() {
    auto* history = qobject_cast<HistoryDialog*>(history_);
    ExportCsv(history ? history->filter() : records::HistoryFilter{});
}

void TForm1::ExportCsv(const records::HistoryFilter& filter, QWidget* over) {
    if (!storeSession_->store())
        return;
    QPointer<QWidget> owner = over ? over : this;
    auto* which =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Eksport CSV"),
                        QStringLiteral("Co zapisać w pliku CSV?"), QMessageBox::NoButton, owner);
    which->setObjectName(QStringLiteral("CsvWhich"));
    which->setAttribute(Qt::WA_DeleteOnClose);
    which->setInformativeText(QStringLiteral(
        "Badania: jeden wiersz na badanie (wyniki i statystyki).\nBodźce: jeden wiersz na bodziec "
        "każdego badania ze szczegółowymi wynikami."));
    QPushButton* exams = which->addButton(QStringLiteral("Badania"), QMessageBox::AcceptRole);
    exams->setObjectName(QStringLiteral("ButtonCsvBadania"));
    QPushButton* trials = which->addButton(QStringLiteral("Bodźce"), QMessageBox::AcceptRole);
    trials->setObjectName(QStringLiteral("ButtonCsvBodzce"));
    QPushButton* cancel = which->addButton(QStringLiteral("Anuluj"), QMessageBox::RejectRole);
    which->setEscapeButton(cancel);
    which->setDefaultButton(exams);
    auto pickFile = [this, filter, owner](bool perTrial) {
        auto* files =
            new QFileDialog(owner ? owner.data() : this, QStringLiteral("Zapisz plik CSV"));
        files->setObjectName(QStringLiteral("CsvFile"));
        files->setAttribute(Qt::WA_DeleteOnClose);
        files->setAcceptMode(QFileDialog::AcceptSave);
        files->setNameFilter(QStringLiteral("Pliki CSV (*.csv)"));
        files->setDefaultSuffix(QStringLiteral("csv"));
        files->setDirectory(SaveFolder());
        files->selectFile(perTrial ? QStringLiteral("bodzce.csv") : QStringLiteral("badania.csv"));
        connect(files, &QFileDialog::fileSelected, this,
                [this, filter, perTrial, owner](const QString& p) {
                    RememberSaveFolder(p);
                    WriteCsv(filter, perTrial, p, owner);
                });
        files->open();
    };
    connect(exams, &QPushButton::clicked, this, [pickFile] { pickFile(false); });
    connect(trials, &QPushButton::clicked, this, [pickFile] { pickFile(true); });
    which->open();
    which->activateWindow();
    exams->setFocus();
}

void TForm1::WriteCsv(const records::HistoryFilter& filter, bool perTrial, const QString& path,
                      QWidget* over) {
    if (!storeSession_->store())
        return;
    // Over the window it was asked from, or beside the history when that is open; not modal,
    // so the device window stays in use while the file is written.
    QPointer<QWidget> owner = over ? over : history_ ? history_.data() : this;
    auto* progress =
        new QProgressDialog(QStringLiteral("Eksport CSV…"), QStringLiteral("Anuluj"), 0, 0, owner);
    progress->setObjectName(QStringLiteral("CsvProgress"));
    progress->setWindowTitle(QStringLiteral("Eksport CSV"));
    progress->setWindowModality(Qt::NonModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    auto cancelled = std::make_shared<bool>(false);
    session::CsvExportJob* job =
        storeSession_->writeCsv(filter, perTrial, path,
                                [this, path, progress = QPointer<QProgressDialog>(progress),
                                 cancelled, owner](const records::Result<qint64>& r) {
                                    if (progress)
                                        progress->deleteLater();
                                    if (!r && *cancelled)
                                        return;  // the examiner asked for it, and no file was left
                                    ShowCsvWritten(r, path, owner ? owner.data() : this);
                                });
    if (!job) {
        progress->deleteLater();
        return;
    }
    connect(job, &session::CsvExportJob::progress, progress, [progress](qint64 done, qint64 total) {
        if (total <= 0)
            return;
        progress->setMaximum(int(std::min<qint64>(total, 1'000'000)));
        progress->setValue(int(done * progress->maximum() / total));
    });
    connect(progress, &QProgressDialog::canceled, job, [job, progress, cancelled] {
        *cancelled = true;
        progress->setLabelText(QStringLiteral("Przerywanie eksportu…"));
        job->cancel();
    });
}

void TForm1::ShowCsvWritten(const records::Result<qint64>& r, const QString& path, QWidget* over) {
    if (!r) {
        ShowStoreProblem(QStringLiteral("Nie zapisano pliku CSV.\n\n%1").arg(r.error().message),
                         over);
        return;
    }
    auto* done = new QMessageBox(QMessageBox::Information, QStringLiteral("Eksport CSV"),
                                 QStringLiteral("Zapisano %1 wierszy w pliku:\n%2")
                                     .arg(r.value())
                                     .arg(QDir::toNativeSeparators(path)),
                                 QMessageBox::Ok, over);
    done->setObjectName(QStringLiteral("CsvDone"));
    done->setAttribute(Qt::WA_DeleteOnClose);
    done->setTextFormat(Qt::PlainText);
    done->open();
    emit csvWritten(path, r.value());
}

// ---- The station

void TForm1::UstawieniaStanowiskaClick() {
    auto* dialog = new StationSettingsDialog(records::StationSettingsFile(), this);
    dialog->open();
}

}  // namespace tarvolin::window
