#pragma once
// TForm1: the program's one main window. Every control is a named member whose objectName
// is its name; a control's Tag is its dynamic property "Tag" (int, 0 unless set). Each
// button, radio button, the timer and the port items call the handler named after them.
//
// Files: UnitForm.cpp (creation, show, destroy, panel switch, radio buttons, port menu, the
// link's window calls), UnitForm_Layout.cpp (the control table), UnitForm_Views.cpp (result
// views), UnitForm_Chart.cpp (the reaction chart), UnitForm_Statistics.cpp (the statistics
// panel), UnitForm_Workflow.cpp (the actions), UnitForm_Records.cpp (the examinee, keeping
// every examination, the history and the archival view), UnitForm_Report.cpp (the shown
// examination's report, printout and reference group), ExamineeDialog and HistoryDialog.
// What these decide without a widget lives in session/: ExaminationRecorder (which record a
// reply belongs to, and saving it), StoreSession (the store, its outbox and what the window
// says of them), ShownExamination (what the views show, its reference group and report data);
// the window only wires them to its controls.

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/LinkWindow.h"
#include "link/ReadCom.h"
#include "link/ReplyHandler.h"
#include "link/Seriall_Unit.h"
#include "protocol/Frame.h"
#include "records/Queries.h"
#include "records/Types.h"
#include "report/ReferenceGroup.h"
#include "session/ExaminationRecorder.h"
#include "session/LineState.h"
#include "session/ShownExamination.h"
#include "session/StoreSession.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;
class QMessageBox;
class QPrinter;

namespace tarvolin::window {

using session::ExaminationRecorder;
using session::ReaderPurpose;
using session::ReaderTag;
using session::ShownExamination;
using session::StationInfo;
using session::StatusLine;
using session::StoreSession;

class FocusFrame;
class TBitBtn;
class TImage;
class TLabel;
class TShape;
class TStringGrid;

// Every label and bar of a summary row carries this Tag, and nothing else does.
inline constexpr int kSummaryTag = 12345;

// The client area below the menu bar.
inline constexpr int kClientWidth = 762;
inline constexpr int kClientHeight = 414;

class TForm1 : public QMainWindow, public link::LinkWindow, public link::ReplyHandler {
    Q_OBJECT
public:
    // Builds every control, assigns Form1, then runs FormCreate. `homeFolder` points the link
    // at another folder for opcje.opt and ports/ before it looks for ports; only tests pass it.
    // `database` is where examinations are kept (records::OpenStore), opened on the store's
    // thread once the window is shown; without one nothing is kept (tests). `station` names
    // the station in every examination it keeps; without one, the machine's host name.
    explicit TForm1(std::optional<std::filesystem::path> homeFolder = std::nullopt,
                    std::optional<QString> database = std::nullopt,
                    std::optional<QString> station = std::nullopt);
    ~TForm1() override;  // runs FormDestroy (again, if the window was closed) and frees the link

    // ---- Panels (client area), back to front as created
    QFrame* Panel2 = nullptr;
    QFrame* PanelSTAT = nullptr;
    QFrame* PanelWYK = nullptr;
    QFrame* PanelWYN = nullptr;
    QFrame* PanelSTER = nullptr;

    // ---- Panel2: the button column
    TLabel* LabelODP1 = nullptr;
    TLabel* LabelODP2 = nullptr;
    TLabel* LabelArchiwum = nullptr;  // an examination opened from the history is shown
    // Where LabelArchiwum is, when that is down: whose the shown result is, when it is not the
    // examinee chosen for the next START.
    TLabel* whoseResultLabel = nullptr;
    // Beside the waiting sign while START waits: the time since START and, for a program of
    // known length, the time left.
    TLabel* waitProgressLabel = nullptr;
    TBitBtn* BtnSTER = nullptr;
    TBitBtn* BtnWYN = nullptr;
    TBitBtn* BtnWYK = nullptr;
    TBitBtn* BtnSTAT = nullptr;
    TBitBtn* BitBtnAnulujOczekiwanie = nullptr;

    // ---- PanelSTER: the control panel
    QGroupBox* GroupBoxSzczegolyProgram = nullptr;
    QGroupBox* GroupBoxWyniki = nullptr;
    QGroupBox* GroupBoxUklad = nullptr;
    QGroupBox* GroupBoxProgram = nullptr;
    QGroupBox* GroupBoxSzczegolyUklad = nullptr;
    QPushButton* ButtonPrzeslij = nullptr;
    QPushButton* ButtonStart = nullptr;
    QPushButton* NOWY = nullptr;
    QGroupBox* GroupBoxBadany = nullptr;  // the examinee of the next START
    TLabel* LabelBadanyKod = nullptr;
    TLabel* LabelBadanyNazwisko = nullptr;
    QPushButton* ButtonBadanyWybierz = nullptr;
    QPushButton* ButtonBadanyBez = nullptr;
    TLabel* LabelNiezapisane = nullptr;  // results not yet in the database
    TLabel* LabelOczekuje = nullptr;     // results in the station's outbox, for the server
    // Below them, in the free column: what PRZEŚLIJ PARAMETRY last sent, said quietly.
    TLabel* parametersSentLabel = nullptr;

    // GroupBoxProgram: Tags 1..9 in this order
    QRadioButton* RBPrawa = nullptr;
    QRadioButton* RBLewa = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;
    QRadioButton* RadioButton4 = nullptr;
    QRadioButton* RadioButton5 = nullptr;
    QRadioButton* RadioButton6 = nullptr;
    QRadioButton* RadioButton7 = nullptr;
    QPushButton* Button2 = nullptr;

    // GroupBoxUklad: Tags 1..9 in this order
    QRadioButton* RB_TEMP30 = nullptr;
    QRadioButton* RB_TEMP50 = nullptr;
    QRadioButton* RB_TEMP70 = nullptr;
    QRadioButton* RB_TEMP90 = nullptr;
    QRadioButton* RadioButton8 = nullptr;
    QRadioButton* RadioButton9 = nullptr;
    QRadioButton* RadioButton10 = nullptr;
    QRadioButton* RadioButton11 = nullptr;
    QRadioButton* RadioButton12 = nullptr;
    QPushButton* Button3 = nullptr;

    // GroupBoxSzczegolyProgram
    TLabel* LabelSzczegolyCzas = nullptr;
    TLabel* LabelSzczegolyIloscBodzcow = nullptr;
    TStringGrid* StringGridProgram = nullptr;

    // GroupBoxWyniki: caption label, value label and bar of each summary row
    TLabel* LabelCzasL = nullptr;
    TLabel* LabelSrednia = nullptr;
    TShape* Shape10 = nullptr;
    TLabel* LabelBledyL = nullptr;
    TLabel* LabelMin = nullptr;
    TShape* Shape1 = nullptr;
    TLabel* LabelPoprawnL = nullptr;
    TLabel* LabelMax = nullptr;
    TShape* Shape2 = nullptr;
    TLabel* Label14 = nullptr;
    TLabel* LabelPOP = nullptr;
    TShape* Shape15 = nullptr;
    TLabel* Label16 = nullptr;
    TLabel* LabelBrakRN = nullptr;
    TShape* Shape16 = nullptr;
    TLabel* Label19 = nullptr;
    TLabel* LabelBrakRP = nullptr;
    TShape* Shape17 = nullptr;
    TLabel* Label20 = nullptr;
    TLabel* LabelNiewlp = nullptr;
    TShape* Shape18 = nullptr;
    TLabel* Label22 = nullptr;
    TLabel* LabelNienalR = nullptr;
    TShape* Shape19 = nullptr;
    TLabel* Label25 = nullptr;
    TLabel* LabelReakPom = nullptr;
    TShape* Shape20 = nullptr;

    // GroupBoxSzczegolyUklad: row captions, column captions, and the circles Shape<row><col>
    TLabel* Label2 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TLabel* Label8 = nullptr;
    TLabel* Label9 = nullptr;
    TLabel* Label10 = nullptr;
    TLabel* Label11 = nullptr;
    TLabel* Label12 = nullptr;
    TShape* Shape11 = nullptr;
    TShape* Shape12 = nullptr;
    TShape* Shape13 = nullptr;
    TShape* Shape14 = nullptr;
    TShape* Shape21 = nullptr;
    TShape* Shape22 = nullptr;
    TShape* Shape23 = nullptr;
    TShape* Shape24 = nullptr;
    TShape* Shape31 = nullptr;
    TShape* Shape32 = nullptr;
    TShape* Shape33 = nullptr;
    TShape* Shape34 = nullptr;
    TShape* Shape41 = nullptr;
    TShape* Shape42 = nullptr;
    TShape* Shape43 = nullptr;
    TShape* Shape44 = nullptr;
    TShape* Shape51 = nullptr;
    TShape* Shape52 = nullptr;
    TShape* Shape53 = nullptr;
    TShape* Shape54 = nullptr;

    // ---- PanelWYN: the detailed-results panel
    QGroupBox* GroupBoxSzczegolweWyniki = nullptr;
    TLabel* LabelSzczegolyCzas2 = nullptr;
    TLabel* LabelSzczegolyIloscBodzcow2 = nullptr;
    TStringGrid* StringGridWyniki = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    TLabel* Label23 = nullptr;
    TLabel* LabelSrednia2 = nullptr;
    TShape* Shape6 = nullptr;
    TLabel* Label18 = nullptr;
    TLabel* LabelMin2 = nullptr;
    TShape* Shape7 = nullptr;
    TLabel* Label21 = nullptr;
    TLabel* LabelMax2 = nullptr;
    TShape* Shape8 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* LabelPOP2 = nullptr;
    TShape* Shape3 = nullptr;
    TLabel* LabelBrak = nullptr;
    TLabel* LabelBrakRN2 = nullptr;
    TShape* Shape4 = nullptr;
    TLabel* Label27 = nullptr;
    TLabel* LabelBrakRP2 = nullptr;
    TShape* Shape9 = nullptr;
    TLabel* Label28 = nullptr;
    TLabel* LabelNiewlp2 = nullptr;
    TShape* Shape5 = nullptr;
    TLabel* Label30 = nullptr;
    TLabel* LabelNienalR2 = nullptr;
    TShape* Shape25 = nullptr;
    TLabel* Label33 = nullptr;
    TLabel* LabelReakPom2 = nullptr;
    TShape* Shape26 = nullptr;

    // ---- PanelWYK: the chart panel
    QGroupBox* Group1 = nullptr;
    TImage* ImageWykres = nullptr;

    // ---- PanelSTAT: statistics of the results last applied. Each value label has a caption
    // label beside it named after it with "L" added.
    QGroupBox* GroupBoxStatCzasy = nullptr;  // every reaction time
    TLabel* LabelStatLiczba = nullptr;
    TLabel* LabelStatSrednia = nullptr;
    TLabel* LabelStatMediana = nullptr;
    TLabel* LabelStatOdchylenie = nullptr;
    TLabel* LabelStatZmiennosc = nullptr;
    TLabel* LabelStatMin = nullptr;
    TLabel* LabelStatMax = nullptr;
    TLabel* LabelStatP10 = nullptr;
    TLabel* LabelStatP90 = nullptr;
    TLabel* LabelStatRozstep = nullptr;
    TLabel* LabelStatMAD = nullptr;
    QGroupBox* GroupBoxStatWyniki = nullptr;  // the four outcomes
    TLabel* LabelStatBrakRN = nullptr;
    TLabel* LabelStatNienalR = nullptr;
    TLabel* LabelStatNiewlp = nullptr;
    TLabel* LabelStatBrakRP = nullptr;
    QGroupBox* GroupBoxStatBodzce = nullptr;  // one row per stimulus kind
    QTableWidget* TableStatBodzce = nullptr;
    QGroupBox* GroupBoxStatRozklad = nullptr;  // the histogram
    TImage* ImageRozklad = nullptr;
    QGroupBox* GroupBoxStatOdniesienie = nullptr;  // the shown examination's reference group
    QCheckBox* CheckBoxStatPlec = nullptr;         // narrowed to the examinee's sex
    QComboBox* ComboBoxStatWiek = nullptr;         // and to an age band around the examinee's
    TLabel* LabelStatOdniesienie = nullptr;
    // Over the histogram while the examiner asks for it with normsButton, in the title line of
    // the box: the shown examination's norm scores and its examinee's earlier examinations of
    // the program (UnitForm_Norms.cpp).
    QPushButton* normsButton = nullptr;
    QGroupBox* normsGroupBox = nullptr;
    TLabel* normsHeadingLabel = nullptr;  // the table in use and the group, or why none
    QTableWidget* normsTable = nullptr;   // a row per measure, a column per examination
    TLabel* normsChangeLabel = nullptr;   // against the last earlier examination

    // ---- Non-visual: the blink timer (150 ms, off at start; its "Tag" property is the blink
    // phase) and the menu bar with " Port COM" and the port items below it.
    QTimer* Timer1 = nullptr;
    QMenuBar* MenuGlowne = nullptr;
    QMenu* Item1 = nullptr;
    // Beside the menus, so it is seen whichever panel is in front: the device line when it is
    // not up (no port chosen, the device pulled out, a chosen port not there yet).
    QLabel* LineSign = nullptr;
    QMenu* MenuBadany = nullptr;
    QAction* ActionNowyBadany = nullptr;
    QAction* ActionWybierzBadanego = nullptr;
    QAction* ActionEdytujBadanego = nullptr;
    QAction* ActionBezBadanego = nullptr;
    QAction* examineeDataAction = nullptr;   // "Dane badanego…"
    QAction* eraseExamineeAction = nullptr;  // "Usuń badanego…"
    QMenu* MenuBadania = nullptr;
    QAction* ActionHistoria = nullptr;
    QAction* auditLogAction = nullptr;  // "Dziennik zmian…"
    QAction* ActionRaportPdf = nullptr;
    QAction* ActionDrukuj = nullptr;
    QAction* ActionEksportCsv = nullptr;
    QAction* normsAction = nullptr;  // "Normy…"
    QAction* ActionUstawieniaStanowiska = nullptr;

    // ---- Fields
    std::unique_ptr<link::TReadCom> Reader;   // the reader started last
    std::unique_ptr<link::TSeriall> Seriall;  // created by FormCreate, shut down by FormDestroy
    bool DetailsRequested = false;            // detailed results asked for since START
    // The results details last applied to the table, kept decoded for the statistics.
    std::optional<protocol::ResultDetails> LastResultDetails;

    // ---- Creation, show and destruction (UnitForm.cpp)
    void FormCreate();
    void FormShow();
    // Stops a reader and waits for it, then shuts the link down (it writes opcje.opt once and
    // gives the port back). Runs when the window closes, so nothing of the program holds the
    // port after that, and again, doing nothing more, when the window is destroyed.
    void FormDestroy();

    // ---- Result views (UnitForm_Views.cpp)
    void HideSummary();
    void ShowSummary(bool visible);
    void ApplyReply(const protocol::Reply& reply);  // the views' part of an accepted reply
    void PaintLayoutCell(int row, int column, bool marked);
    void UpdateWindow();  // paints what is pending at once, invalidates nothing

    // ---- Examinee, records and history (UnitForm_Records.cpp)
    const std::optional<records::Examinee>& CurrentExaminee() const { return examinee_; }
    void SetExaminee(std::optional<records::Examinee> examinee);
    void UpdateExamineeChoice();
    StoreSession* storeSession() const { return storeSession_; }
    ExaminationRecorder* Recorder() const { return recorder_; }
    session::LineState* Line() const { return lineState_; }
    // Shows a stored examination in the result views as a reply would, without the notice and
    // without touching the device's state; marked as archival until the next device reply,
    // NOWY or START.
    void ShowArchival(const records::Examination& x, const QString& examineeText);
    void ClearArchival();
    // The one box about the database; non-modal, so no wait of the workflow is held up. Shown
    // over `over` (the history, say) when the trouble came from there, else over this window.
    void ShowStoreProblem(const QString& text, QWidget* over = nullptr);
    QMessageBox* StoreProblemBox() const;
    // A window of its own (no parent, so this window can come in front of it); closed and
    // deleted with this one.
    QWidget* History() const { return history_; }
    QWidget* normsDialog() const { return norms_; }
    QWidget* examineeDataDialog() const { return examineeData_; }
    QWidget* auditLog() const { return auditLog_; }  // a window of its own, like the history
    // Asks examinations or stimuli, then the file; WriteCsv writes it on a connection of its
    // own, privately (0600) and whole, with a progress dialog ("CsvProgress") that cancels it.
    // The questions, the progress and the answer go over `over` (the history, when asked from
    // there; by default the history when it is open), else over this window.
    void ExportCsv(const records::HistoryFilter& filter, QWidget* over = nullptr);
    void WriteCsv(const records::HistoryFilter& filter, bool perTrial, const QString& path,
                  QWidget* over = nullptr);

    // ---- The shown examination's report and reference group (UnitForm_Report.cpp)
    ShownExamination* shownExamination() const { return shown_; }
    // The report of `x` (the examination shown when it was asked for), its data read on the
    // store's thread (or taken from the window when the database is not open), then written
    // privately (0600) and whole at `path`, or drawn on `printer`.
    void WriteReport(const records::Examination& x, const QString& path);
    void PrintReport(const records::Examination& x, std::shared_ptr<QPrinter> printer);

    // ---- Workflow routines (UnitForm_Workflow.cpp)
    void SetWaiting(bool waiting);
    // The waits serve events, so the window may be closed inside one: each returns false then,
    // and the action that waited ends there.
    bool Pause(int ms);
    int SelectedProgram() const;
    int SelectedLayout() const;
    void NotifyReply();
    void StartReader(ReaderPurpose purpose = ReaderPurpose::Other);
    bool StopReader();  // stops a running reader and waits for it, serving events
    // START only: drops what the line holds from an earlier wait (link/StaleInput.h).
    bool DiscardStaleInput();
    // With the device out of reach, says so in one box: the action then neither sends nor
    // waits, and the buttons keep their state.
    bool DeviceRefused(session::LineState::Use use);
    void ShowLineState();  // the sign and the port menu, after the line changed

    // Tab and Shift+Tab stop only where the examiner can see and use a control: enabled, shown,
    // and not on a panel behind the one in front.
    bool IsTabStop(const QWidget* w) const;
    FocusFrame* focusFrame() const { return focusFrame_; }
    const QWidget* FrontPanel() const;  // of the four result panels

    // ---- link::LinkWindow (UnitForm.cpp)
    void SetActionButtonsEnabled(bool enabled) override;
    void AddPortItem(const std::string& caption, int tag) override;
    void SetPortItemChecked(std::size_t position, bool checked) override;
    void SetPortItemEnabled(std::size_t position, bool enabled) override;
    void ShowPortOpenError(const std::string& caption, const std::string& text) override;
    void ShowSettingsWriteError(const std::string& text) override;

    // ---- link::ReplyHandler (UnitForm_Views.cpp)
    void ReplyAccepted(const protocol::Reply& reply, const link::FrameBytes& frame) override;
    void DetailsUnavailable() override;

public slots:
    // UnitForm.cpp
    void BtnSTERClick();
    void RadioButton7Click();  // the nine program radio buttons, when the selection changes
    void RB_TEMP30Click();     // the nine layout radio buttons, when the selection changes
    void PortMenuClick(QAction* item);

    // UnitForm_Workflow.cpp
    void ButtonPrzeslijClick();
    void ButtonStartClick();
    void NOWYClick();
    void BitBtnAnulujOczekiwanieClick();
    void Button2Click();
    void Button3Click();
    void BtnWYNClick();
    void Timer1Timer();

    // UnitForm_Chart.cpp
    void BtnWYKClick();

    // UnitForm_Statistics.cpp
    void BtnSTATClick();

    // UnitForm_Records.cpp
    void NowyBadanyClick();
    void WybierzBadanegoClick();
    void EdytujBadanegoClick();
    void BezBadanegoClick();
    void eraseExamineeClicked();
    void eraseExaminee(const QString& examineeId);
    void HistoriaClick();
    void EksportCsvClick();
    void normsClicked();
    void examineeDataClicked();
    void auditLogClicked();
    void UstawieniaStanowiskaClick();

    // UnitForm_Report.cpp
    void RaportPdfClick();
    void DrukujClick();

signals:
    void storeReady(bool open);  // the database was opened, or could not be
    void csvWritten(const QString& path, qint64 rows);
    void reportWritten(const QString& path);
    void reportPrinted(int pages);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void CreateControls();  // UnitForm_Layout.cpp
    void SetTabOrder();     // UnitForm_Layout.cpp
    void ConnectHandlers();
    void FillStatistics();                                     // UnitForm_Statistics.cpp
    void SetSummaryValues(const protocol::SummaryResults& r);  // UnitForm_Views.cpp
    void SetSummaryRowsVisible(bool visible);
    void ApplyResultDetails(const protocol::ResultDetails& r);
    // UnitForm_Records.cpp
    void CreateRecordControls();
    void CreateProgressControls();  // UnitForm_Workflow.cpp
    void ShowWaitProgress();
    void ConnectRecordHandlers();
    void ConnectStoreSession();
    void OpenDatabase();
    void StoreOpened(bool ok);
    void ShowCsvWritten(const records::Result<qint64>& rows, const QString& path, QWidget* over);
    void RecordReply(const protocol::Reply& reply, const link::FrameBytes& frame);
    void ShowStatusLine(TLabel* label, const StatusLine& line);
    void StoreChanged(const records::StoreChange& change);
    StationInfo Station() const;
    bool CloseWithUnsaved();  // false: the close waits for the examiner's answer
    void OpenExamineeDialog(int mode);
    // UnitForm_Report.cpp
    void CreateReportControls();
    void ShownChanged();
    void ShowWhoseResult();
    void ForgetShownExamination();
    void LookUpReference();
    void NarrowingChanged();
    void ShowReference(const QString& text, const QString& tip = {});
    void ShowReportProblem(const QString& text);
    // UnitForm_Norms.cpp
    void CreateNormsControls();
    void ShowNorms(const report::NormView& view);
    void NormsButtonToggled(bool shown);

    std::optional<std::filesystem::path> homeFolder_;
    QActionGroup* portItems_ = nullptr;
    bool centred_ = false;
    FocusFrame* focusFrame_ = nullptr;
    bool closing_ = false;            // closed: a wait in progress ends, and so does its action
    std::optional<int> sentProgram_;  // what the device runs on START, when sent in this session
    QElapsedTimer startClock_;        // since START, while it waits
    QTimer* progressTimer_ = nullptr;

    // Keeping examinations
    std::optional<QString> station_;
    StoreSession* storeSession_ = nullptr;
    ExaminationRecorder* recorder_ = nullptr;
    session::LineState* lineState_ = nullptr;
    ReaderTag delivering_;  // the tag of the reader whose reply is being handled
    bool waiting_ = false;  // between a request to the device and its reply or cancellation
    QPointer<QMessageBox> storeBox_;  // over the history, it goes with it
    bool closeAsked_ = false;         // the examiner agreed to lose unsaved results
    bool closePending_ = false;
    std::optional<records::Examinee> examinee_;
    QPointer<QWidget> history_;       // deletes itself when closed
    QPointer<QWidget> norms_;         // the same
    QPointer<QWidget> examineeData_;  // the same
    QPointer<QWidget> auditLog_;      // the same, with no parent like the history

    ShownExamination* shown_ = nullptr;
    QString shownExamineeText_;  // the shown result's examinee, as the window named them
    QString shownId_;
    // Kept, so the examiner's choices stay for the next printout (shared: QPrinter is only
    // declared here).
    std::shared_ptr<QPrinter> printer_;
};

// The program's one main window; set before its FormCreate runs, cleared when it is gone.
extern TForm1* Form1;

}  // namespace tarvolin::window
