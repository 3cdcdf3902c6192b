#include "window/UnitForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include "tarvolin/Version.h"
#include "window/Controls.h"

namespace tarvolin::window {

TForm1* Form1 = nullptr;

TForm1::TForm1(std::optional<std::filesystem::path> homeFolder, std::optional<QString> database,
               std::optional<QString> station)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                               Qt::WindowCloseButtonHint),
      homeFolder_(std::move(homeFolder)),
      station_(std::move(station)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(kTitle));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);

    lineState_ = new session::LineState(this);
    portItems_ = new QActionGroup(this);
    portItems_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    storeSession_ = new StoreSession(std::move(database), this);
    shown_ = new ShownExamination(*storeSession_, this);

    CreateControls();
    CreateProgressControls();
    focusFrame_ = new FocusFrame(this);
    // The window is exactly the client area plus the menu bar: never resized, never maximised.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ConnectHandlers();

    // Port discovery inside FormCreate reaches the window through Form1.
    Form1 = this;
    FormCreate();
}

TForm1::~TForm1() {
    delete history_.data();  // a window of its own, on the store that closes below
    delete auditLog_.data();
    FormDestroy();
    Seriall.reset();
    // Saves still queued run before the store closes; their answers are not awaited.
    storeSession_->close();
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::ConnectHandlers() {
    connect(BtnSTER, &QPushButton::clicked, this, &TForm1::BtnSTERClick);
    connect(ButtonPrzeslij, &QPushButton::clicked, this, &TForm1::ButtonPrzeslijClick);
    connect(ButtonStart, &QPushButton::clicked, this, &TForm1::ButtonStartClick);
    connect(NOWY, &QPushButton::clicked, this, &TForm1::NOWYClick);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(BtnWYN, &QPushButton::clicked, this, &TForm1::BtnWYNClick);
    connect(BtnWYK, &QPushButton::clicked, this, &TForm1::BtnWYKClick);
    connect(BtnSTAT, &QPushButton::clicked, this, &TForm1::BtnSTATClick);
    connect(BitBtnAnulujOczekiwanie, &QPushButton::clicked, this,
            &TForm1::BitBtnAnulujOczekiwanieClick);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(portItems_, &QActionGroup::triggered, this, &TForm1::PortMenuClick);
    ConnectRecordHandlers();

    // A radio handler runs when its group's selection changes, not on a click on the button
    // that is already selected.
    for (QRadioButton* radio : {RBPrawa, RBLewa, RadioButton1, RadioButton2, RadioButton3,
                                RadioButton4, RadioButton5, RadioButton6, RadioButton7}) {
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RadioButton7Click();
        });
    }
    for (QRadioButton* radio : {RB_TEMP30, RB_TEMP50, RB_TEMP70, RB_TEMP90, RadioButton8,
                                RadioButton9, RadioButton10, RadioButton11, RadioButton12}) {
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                RB_TEMP30Click();
        });
    }
}

void TForm1::FormCreate() {
    // 1. The outer size: the client area is fixed, the window adds its menu bar and frame.
    centralWidget()->setFixedSize(kClientWidth, kClientHeight);

    // 2. and 3. Column widths, then the header texts.
    const int programWidths[] = {30, 50, 160};
    for (int col = 0; col < 3; ++col)
        StringGridProgram->SetColWidth(col, programWidths[col]);
    const int resultWidths[] = {30, 50, 160, 60};
    for (int col = 0; col < 4; ++col)
        StringGridWyniki->SetColWidth(col, resultWidths[col]);
    const char* const headers[] = {"NR", "CZAS", "BODŹCE", "REAKCJA"};
    for (int col = 0; col < 3; ++col)
        StringGridProgram->SetCell(col, 0, QString::fromUtf8(headers[col]));
    for (int col = 0; col < 4; ++col)
        StringGridWyniki->SetCell(col, 0, QString::fromUtf8(headers[col]));

    // 4. and 5. The link, and port discovery (its result is not needed).
    Seriall = std::make_unique<link::TSeriall>();
    if (homeFolder_)
        Seriall->SetHomeFolder(*homeFolder_);
    Seriall->SetWindow(this);
    lineState_->Follow(*Seriall);
    connect(lineState_, &session::LineState::changed, this, &TForm1::ShowLineState);
    Seriall->InitPorts();
    lineState_->Refresh();
    ShowLineState();

    // 6. and 7. The three right-hand panels share one corner, the control panel in front.
    PanelWYN->move(128, 0);
    PanelWYK->move(128, 0);
    PanelSTER->raise();
}

void TForm1::FormShow() {
    GroupBoxSzczegolyUklad->hide();
    GroupBoxSzczegolyProgram->hide();
}

void TForm1::FormDestroy() {
    if (Seriall) {
        // Also drops a reply a reader has already handed over.
        Seriall->RequestStop();
        Reader.reset();  // waits for the thread
        Seriall->Shutdown();
    }
    Reader.reset();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    if (!centred_) {
        centred_ = true;
        // After the window is on screen: a large or busy database never delays it.
        QTimer::singleShot(0, this, &TForm1::OpenDatabase);
        // Qt leaves placement to the window manager; centre on the screen ourselves.
        if (const QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            const QSize size = sizeHint().expandedTo(this->size());
            move(area.center() - QPoint(size.width() / 2, size.height() / 2));
        }
    }
    FormShow();
}

void TForm1::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    // Results not yet in the database are tried once more, and lost only when the examiner
    // says so.
    if (!CloseWithUnsaved()) {
        event->ignore();
        return;
    }
    // The window goes now, and so does the program's hold on the device: a wait in progress
    // ends at its next turn and its action sends nothing more, the reader stops, the port is
    // free for the next start and opcje.opt is written at once, not when the wait would have
    // ended.
    closing_ = true;
    Timer1->stop();
    FormDestroy();
    if (history_)
        history_->close();  // the program ends with its main window
    if (auditLog_)
        auditLog_->close();
}

bool TForm1::IsTabStop(const QWidget* w) const {
    if (!w || w->window() != this || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() ||
        !w->isVisible() || w->focusProxy())
        return false;
    // The result panels lie on one another; only the front one's controls can be seen.
    const QWidget* const stacked[] = {PanelSTER, PanelWYN, PanelWYK, PanelSTAT};
    for (const QWidget* panel : stacked) {
        if (panel->isAncestorOf(w))
            return panel == FrontPanel();
    }
    return true;
}

const QWidget* TForm1::FrontPanel() const {
    // raise() puts a widget last among its siblings.
    const QObjectList& siblings = PanelSTER->parentWidget()->children();
    for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
        const auto* w = qobject_cast<const QWidget*>(*it);
        if (w && !w->isHidden() &&
            (w == PanelSTER || w == PanelWYN || w == PanelWYK || w == PanelSTAT))
            return w;
    }
    return PanelSTER;
}

// Qt's own chain also stops on controls hidden behind the front panel, where the focus then
// seems lost; this walks the same chain and skips them.
bool TForm1::focusNextPrevChild(bool next) {
    QWidget* start = focusWidget();
    if (!start)
        start = this;
    QWidget* w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (IsTabStop(w)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    } while (w != start);
    return false;
}

void TForm1::BtnSTERClick() {
    PanelSTER->raise();
}

void TForm1::RadioButton7Click() {
    GroupBoxSzczegolyProgram->hide();
    GroupBoxWyniki->hide();
}

void TForm1::RB_TEMP30Click() {
    GroupBoxSzczegolyUklad->hide();
    GroupBoxWyniki->hide();
}

void TForm1::PortMenuClick(QAction* item) {
    if (!item || !Seriall)
        return;
    item->setChecked(true);
    const QString name = QStringLiteral("COM") + QString::number(item->property("Tag").toInt());
    if (!Seriall->OpenPort(name.toStdString(), true))
        item->setEnabled(false);
}

// ---- What the link does to the window

void TForm1::SetActionButtonsEnabled(bool enabled) {
    ButtonPrzeslij->setEnabled(enabled);
    ButtonStart->setEnabled(enabled);
    NOWY->setEnabled(enabled);
}

void TForm1::AddPortItem(const std::string& caption, int tag) {
    auto* item = new QAction(QString::fromStdString(caption), Item1);
    item->setObjectName(QString::fromStdString(caption));
    item->setCheckable(true);
    item->setProperty("Tag", tag);
    portItems_->addAction(item);
    Item1->addAction(item);
}

void TForm1::SetPortItemChecked(std::size_t position, bool checked) {
    const QList<QAction*> items = portItems_->actions();
    if (position >= 1 && position <= static_cast<std::size_t>(items.size()))
        items[static_cast<qsizetype>(position - 1)]->setChecked(checked);
}

void TForm1::SetPortItemEnabled(std::size_t position, bool enabled) {
    const QList<QAction*> items = portItems_->actions();
    if (position >= 1 && position <= static_cast<std::size_t>(items.size()))
        items[static_cast<qsizetype>(position - 1)]->setEnabled(enabled);
}

void TForm1::ShowPortOpenError(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption),
                    CaptionLines(QString::fromStdString(text)), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("PortOpenError"));
    box.exec();
}

void TForm1::ShowSettingsWriteError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kTitle),
                    QString::fromStdString(text), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("SettingsWriteError"));
    box.exec();
}

}  // namespace tarvolin::window
