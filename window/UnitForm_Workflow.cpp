// The examination workflow: the action buttons, the waiting state and the reply notice.
// Every action keeps its steps in this order: the device and the examiner see the effects
// one after the other, and actions pressed during a pause run inside it. A wait that finds
// the window closed ends the action that waited: nothing more is sent.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "link/StaleInput.h"
#include "protocol/Captions.h"
#include "protocol/Commands.h"
#include "tarvolin/Version.h"
#include "window/Controls.h"
#include "window/UnitForm.h"

namespace tarvolin::window {
namespace {

using namespace std::chrono_literals;

// A number outside 1..9 has no byte; then nothing goes out.
void Send(link::TSeriall& link, std::optional<protocol::Byte> byte) {
    if (byte)
        link.SendByte(*byte);
}

// The Tag of the first radio button that is on, visiting the group's controls in order.
int SelectedTag(const QGroupBox* group) {
    for (const QObject* child : group->children()) {
        const auto* radio = qobject_cast<const QRadioButton*>(child);
        if (radio && radio->isChecked())
            return radio->property("Tag").toInt();
    }
    // Qt keeps one button of an exclusive group on; the first is on at start.
    return protocol::kFirstNumber;
}

// The mark of a port item whose device is away.
QIcon AwayMark() {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 0, 0));
    painter.drawEllipse(QRectF(2, 2, 8, 8));
    return QIcon(pixmap);
}

void SetBackground(TForm1& form, const QColor& color) {
    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, color);
    form.setPalette(palette);
}

}  // namespace

// ---- Actions

void TForm1::ButtonPrzeslijClick() {
    if (DeviceRefused(session::LineState::Use::Request))
        return;
    const int program = SelectedProgram();
    const int layout = SelectedLayout();
    Send(*Seriall, protocol::ProgramParameterByte(program));
    Send(*Seriall, protocol::LayoutParameterByte(layout));
    if (recorder_)
        recorder_->ParametersSent(program, layout);
    sentProgram_ = program;
    parametersSentLabel->SetCaption(QStringLiteral("Przesłano: program %1, układ %2")
                                        .arg(QString::fromUtf8(protocol::ProgramCaption(program)),
                                             QString::fromUtf8(protocol::LayoutCaption(layout))));
    parametersSentLabel->show();
    BtnWYN->setEnabled(false);
    BtnWYK->setEnabled(false);
    BtnSTAT->setEnabled(false);
    HideSummary();
    ForgetShownExamination();
    Send(*Seriall, protocol::kParametersClosingByte);
}

void TForm1::ButtonStartClick() {
    if (DeviceRefused(session::LineState::Use::Request))
        return;
    // The moment START was pressed, and the examinee chosen for it.
    if (recorder_) {
        recorder_->StartPressed(SelectedProgram(), SelectedLayout(),
                                examinee_ ? examinee_->id : QString(),
                                QString::fromStdString(Seriall->PortName()));
    }
    ClearArchival();
    ForgetShownExamination();
    DetailsRequested = false;
    GroupBoxWyniki->show();
    GroupBoxSzczegolyProgram->hide();
    GroupBoxSzczegolyUklad->hide();
    BtnWYN->setEnabled(false);
    SetWaiting(true);
    HideSummary();
    // No reader may take the line's bytes while the stale ones are dropped; an action run
    // while they are may have started one.
    if (!StopReader() || !DiscardStaleInput() || !StopReader())
        return;
    Seriall->ResetFrame();
    Send(*Seriall, protocol::kNeutralByte);
    Send(*Seriall, protocol::kStartByte);
    ButtonPrzeslij->setEnabled(false);
    ButtonStart->setEnabled(false);
    startClock_.start();
    ShowWaitProgress();
    progressTimer_->start();
    StartReader(ReaderPurpose::Start);
}

void TForm1::NOWYClick() {
    if (DeviceRefused(session::LineState::Use::Reset))
        return;
    BtnWYN->setEnabled(false);
    SetWaiting(false);
    Send(*Seriall, protocol::kNeutralByte);
    ButtonPrzeslij->setEnabled(true);
    ButtonStart->setEnabled(true);
    Seriall->RequestStop();
    if (recorder_)
        recorder_->NewExamination();
    ClearArchival();
    ForgetShownExamination();
}

void TForm1::BitBtnAnulujOczekiwanieClick() {
    Seriall->RequestStop();
    if (recorder_)
        recorder_->WaitCancelled();
    SetWaiting(false);
    ButtonPrzeslij->setEnabled(true);
    ButtonStart->setEnabled(true);
}

void TForm1::Button2Click() {
    if (DeviceRefused(session::LineState::Use::Request))
        return;
    Send(*Seriall, protocol::kNeutralByte);
    SetWaiting(true);
    GroupBoxSzczegolyUklad->hide();
    if (!StopReader())
        return;
    Seriall->ResetFrame();
    const int n = SelectedProgram();
    Send(*Seriall, protocol::ProgramDetailsRequestByte(n));
    GroupBoxSzczegolyProgram->setTitle(QString::fromUtf8("Szczegóły programu NR ") +
                                       QString::number(n));
    if (!Pause(1000))
        return;
    StartReader();
}

void TForm1::Button3Click() {
    if (DeviceRefused(session::LineState::Use::Request))
        return;
    Send(*Seriall, protocol::kNeutralByte);
    SetWaiting(true);
    if (!Pause(8000))
        return;
    GroupBoxSzczegolyProgram->hide();
    if (!StopReader())
        return;
    Seriall->ResetFrame();
    const int n = SelectedLayout();
    Send(*Seriall, protocol::LayoutDetailsRequestByte(n));
    GroupBoxSzczegolyUklad->setTitle(QString::fromUtf8("Szczegóły układu reakcji NR ") +
                                     QString::number(n));
    StartReader();
}

void TForm1::BtnWYNClick() {
    if (DetailsRequested) {
        PanelWYN->raise();
        return;
    }
    if (DeviceRefused(session::LineState::Use::Request))
        return;
    repaint();
    SetWaiting(true);
    GroupBoxSzczegolyUklad->hide();
    if (!StopReader())
        return;
    Seriall->ResetFrame();
    Send(*Seriall, protocol::kResultsDetailsRequestByte);
    if (!Pause(2700))
        return;
    StartReader(ReaderPurpose::ResultDetails);
    // Last, so a press during the pause above asks again.
    DetailsRequested = true;
}

void TForm1::Timer1Timer() {
    try {
        BitBtnAnulujOczekiwanie->show();
        if (Timer1->property("Tag").toInt() == 0) {
            Timer1->setProperty("Tag", 1);
            LabelODP1->hide();
            LabelODP2->hide();
        } else {
            LabelODP1->show();
            LabelODP2->show();
            Timer1->setProperty("Tag", 0);
        }
    } catch (...) {
        // A blink that fails is not worth interrupting the examiner for.
    }
}

// ---- Routines

void TForm1::CreateProgressControls() {
    waitProgressLabel = new TLabel(Panel2);
    waitProgressLabel->setObjectName(QStringLiteral("waitProgressLabel"));
    // Just above the waiting sign, where the archival marker (gone once START is pressed) was.
    waitProgressLabel->setGeometry(4, 272, 105, 30);
    waitProgressLabel->setFont(LabelBadanyNazwisko->font());
    waitProgressLabel->setPalette(LabelOczekuje->palette());
    waitProgressLabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    waitProgressLabel->setAccessibleName(QStringLiteral("Postęp badania"));
    waitProgressLabel->hide();
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(250);
    connect(progressTimer_, &QTimer::timeout, this, &TForm1::ShowWaitProgress);

    parametersSentLabel = new TLabel(PanelSTER);
    parametersSentLabel->setObjectName(QStringLiteral("parametersSentLabel"));
    parametersSentLabel->setGeometry(464, 272, 153, 44);
    parametersSentLabel->setFont(LabelBadanyNazwisko->font());
    parametersSentLabel->setPalette(LabelOczekuje->palette());
    parametersSentLabel->setWordWrap(true);
    parametersSentLabel->setAccessibleName(QStringLiteral("Przesłane parametry"));
    parametersSentLabel->hide();
}

// Whole seconds, as the programs' captions give their lengths.
void TForm1::ShowWaitProgress() {
    if (!startClock_.isValid()) {
        waitProgressLabel->hide();
        return;
    }
    const qint64 since = startClock_.elapsed() / 1000;
    QString text = QStringLiteral("od startu: %1 s").arg(since);
    if (const int length = sentProgram_ ? protocol::ProgramSeconds(*sentProgram_) : 0; length > 0)
        text += QStringLiteral("\nzostało: %1 s").arg(std::max<qint64>(0, length - since));
    waitProgressLabel->SetCaption(text);
    waitProgressLabel->show();
}

void TForm1::SetWaiting(bool waiting) {
    try {
        // Enabling a running timer leaves its rhythm alone, as switching it on again should.
        if (!waiting)
            Timer1->stop();
        else if (!Timer1->isActive())
            Timer1->start();
        if (!waiting) {
            LabelODP1->hide();
            LabelODP2->hide();
            BitBtnAnulujOczekiwanie->hide();
            progressTimer_->stop();
            startClock_.invalidate();
            waitProgressLabel->hide();
        }
        GroupBoxProgram->setEnabled(!waiting);
        GroupBoxUklad->setEnabled(!waiting);
        waiting_ = waiting;
        UpdateExamineeChoice();
    } catch (...) {
        // The waiting indicator is cosmetic; the action itself goes on.
    }
}

bool TForm1::Pause(int ms) {
    const long turns = std::lround(ms / 20.0);
    for (long i = 0; i < turns && !closing_; ++i) {
        std::this_thread::sleep_for(20ms);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return !closing_;
}

int TForm1::SelectedProgram() const {
    return SelectedTag(GroupBoxProgram);
}

int TForm1::SelectedLayout() const {
    return SelectedTag(GroupBoxUklad);
}

void TForm1::NotifyReply() {
    SetWaiting(false);

    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    UpdateWindow();
    QCoreApplication::processEvents();

    setWindowState(Qt::WindowNoState);
    UpdateWindow();
    QCoreApplication::processEvents();

    if (closing_)
        return;
    show();
    raise();
    activateWindow();
    UpdateWindow();
    QCoreApplication::processEvents();

    if (!Pause(100))
        return;

    SetBackground(*this, QColor(255, 255, 0));
    UpdateWindow();
    QCoreApplication::processEvents();

    QApplication::beep();
    if (!Pause(300))
        return;

    SetBackground(*this, QApplication::palette().color(QPalette::Button));
    UpdateWindow();
    QCoreApplication::processEvents();
}

void TForm1::StartReader(ReaderPurpose purpose) {
    // A reader may have been started while an earlier wait served events.
    if (!Seriall || !StopReader())
        return;
    // Queued on this window: a call still pending when the window goes is dropped with it.
    // Each call carries what its reader was started for, so its reply is filed with that.
    const ReaderTag tag = recorder_ ? recorder_->TagFor(purpose) : ReaderTag{};
    link::PostToUi post = [this, tag](std::function<void()> call) {
        QMetaObject::invokeMethod(
            this,
            [this, tag, call = std::move(call)] {
                const ReaderTag outer = delivering_;
                delivering_ = tag;
                call();
                delivering_ = outer;
            },
            Qt::QueuedConnection);
    };
    Reader = std::make_unique<link::TReadCom>(*Seriall, std::move(post), *this);
}

bool TForm1::StopReader() {
    // Events served while waiting may start another reader; that one is stopped too, so only
    // one reader ever writes the frame buffer.
    while (Reader && !closing_) {
        if (Reader->Finished()) {
            Reader.reset();
            break;
        }
        Seriall->RequestStop();
        std::this_thread::sleep_for(1ms);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return !closing_;
}

bool TForm1::DeviceRefused(session::LineState::Use use) {
    // Read afresh: a change told by the link may still wait in the event queue.
    lineState_->Refresh();
    const QString text = lineState_->Refusal(use);
    if (text.isEmpty())
        return false;
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kTitle), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("LineRefusal"));
    box.exec();
    return true;
}

void TForm1::ShowLineState() {
    const QString sign = lineState_->SignText();
    LineSign->setText(sign);
    LineSign->setAccessibleName(sign);
    LineSign->setVisible(!sign.isEmpty());
    Item1->menuAction()->setToolTip(lineState_->MenuText());
    const bool up = lineState_->Current() == session::LineState::State::Connected;
    const QIcon away = AwayMark();
    for (QAction* item : portItems_->actions()) {
        const bool held = item->objectName() == lineState_->Port();
        item->setToolTip(held ? lineState_->MenuText() : QString());
        item->setIcon(held && !up ? away : QIcon());
        // A port that opened by itself once its device came is as good as one picked now: a
        // failed pick had disabled its item and the actions.
        if (held && up) {
            item->setEnabled(true);
            item->setChecked(true);
        }
    }
    if (up && !NOWY->isEnabled())
        SetActionButtonsEnabled(true);
}

bool TForm1::DiscardStaleInput() {
    link::StaleInputDiscard discard;
    while (!closing_ && !discard.Step(*Seriall)) {
        std::this_thread::sleep_for(1ms);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // What was dropped is not shown: it is no result of this examination. A result in it is
    // kept as the cancelled examination's.
    if (recorder_ && !closing_)
        recorder_->StaleInputDropped(discard.Bytes(), SelectedProgram(), SelectedLayout());
    return !closing_;
}

}  // namespace tarvolin::window
