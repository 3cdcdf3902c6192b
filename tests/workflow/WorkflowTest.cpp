// Whole examinations through the real window, the real link and the simulated device: what
// each action sends, how the window waits and stops waiting, what it shows of each reply,
// and what it does when the device misbehaves.

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>
#include <thread>

#include "Session.h"
#include "protocol/Commands.h"
#include "tests/window/WindowTestMain.h"

using namespace tarvolin;
using namespace tarvolin::window;
using namespace tarvolin::workflow::test;

namespace {

const QColor kYellow(255, 255, 0);

// The action controls that are enabled, by name.
QStringList EnabledControls(TForm1& f) {
    QStringList on;
    for (QWidget* w :
         {static_cast<QWidget*>(f.ButtonPrzeslij), static_cast<QWidget*>(f.ButtonStart),
          static_cast<QWidget*>(f.NOWY), static_cast<QWidget*>(f.BtnWYN),
          static_cast<QWidget*>(f.BtnWYK), static_cast<QWidget*>(f.BtnSTAT),
          static_cast<QWidget*>(f.GroupBoxProgram), static_cast<QWidget*>(f.GroupBoxUklad)}) {
        if (w->isEnabled())
            on << w->objectName();
    }
    return on;
}
const QStringList kIdle = {"ButtonPrzeslij", "ButtonStart", "NOWY", "GroupBoxProgram",
                           "GroupBoxUklad"};

bool Waiting(TForm1& f) {
    return f.Timer1->isActive();
}
// Nothing of the waiting state is left on screen.
bool WaitingGone(TForm1& f) {
    return !f.Timer1->isActive() && f.LabelODP1->isHidden() && f.LabelODP2->isHidden() &&
           f.BitBtnAnulujOczekiwanie->isHidden();
}

// The reply notice has run to its end: flashed `flashes` times in all and back to normal.
bool NoticeDone(Session& s, int flashes) {
    return s.Flashes() >= flashes && s.Form().palette().color(QPalette::Window) != kYellow;
}

QWidget* FrontPanel(TForm1& f) {
    return f.centralWidget()->findChildren<QFrame*>(Qt::FindDirectChildrenOnly).last();
}

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

QStringList SummaryTexts(const protocol::SummaryResults& s) {
    return {Text(protocol::SummaryTimeText(s.Srednia)),
            Text(protocol::SummaryTimeText(s.Min)),
            Text(protocol::SummaryTimeText(s.Max)),
            QString::number(s.POP),
            QString::number(s.BrakRN),
            QString::number(s.BrakRP),
            QString::number(s.Niewlp),
            QString::number(s.NienalR),
            QString::number(s.ReakPom)};
}
QStringList Captions(std::initializer_list<TLabel*> labels) {
    QStringList texts;
    for (TLabel* l : labels)
        texts << l->text();
    return texts;
}
QStringList ControlPanelSummary(TForm1& f) {
    return Captions({f.LabelSrednia, f.LabelMin, f.LabelMax, f.LabelPOP, f.LabelBrakRN,
                     f.LabelBrakRP, f.LabelNiewlp, f.LabelNienalR, f.LabelReakPom});
}
QStringList ResultsPanelSummary(TForm1& f) {
    return Captions({f.LabelSrednia2, f.LabelMin2, f.LabelMax2, f.LabelPOP2, f.LabelBrakRN2,
                     f.LabelBrakRP2, f.LabelNiewlp2, f.LabelNienalR2, f.LabelReakPom2});
}
bool SummaryRowsShown(TForm1& f) {
    for (QWidget* w : f.findChildren<QWidget*>()) {
        if (w->property("Tag").toInt() == kSummaryTag && w->isHidden())
            return false;
    }
    return true;
}
bool SummaryRowsHidden(TForm1& f) {
    for (QWidget* w : f.findChildren<QWidget*>()) {
        if (w->property("Tag").toInt() == kSummaryTag && !w->isHidden())
            return false;
    }
    return true;
}

// Data rows of a table, cells joined by " | ".
QStringList Rows(const TStringGrid* grid) {
    QStringList rows;
    for (int row = 1; row < grid->RowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < grid->ColCount(); ++col)
            cells << grid->Cells(col, row);
        rows << cells.join(" | ");
    }
    return rows;
}
QStringList ExpectedRows(const std::vector<protocol::StimulusEntry>& entries,
                         const std::vector<protocol::ReactionCode>* reactions) {
    QStringList rows;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QStringList cells = {QString::number(protocol::RowNumber(entries.size(), i)),
                             Text(protocol::StimulusTimeText(entries[i])),
                             Text(protocol::StimulusText(entries[i].Kinds))};
        if (reactions)
            cells << Text(protocol::ReactionText((*reactions)[i]));
        rows << cells.join(" | ");
    }
    return rows;
}

// The layout matrix, one string a row, R for a red cell and W for a white one.
QStringList Matrix(TForm1& f) {
    QStringList rows;
    for (int row = 1; row <= 5; ++row) {
        QString cells;
        for (int col = 1; col <= 4; ++col) {
            const auto* cell = f.findChild<TShape*>(QStringLiteral("Shape%1%2").arg(row).arg(col));
            cells += cell->BrushColor() == QColor(Qt::red) ? 'R' : 'W';
        }
        rows << cells;
    }
    return rows;
}
QStringList ExpectedMatrix(const protocol::LayoutDetails& layout) {
    QStringList rows;
    for (int row = 1; row <= 5; ++row) {
        QString cells;
        for (int col = 1; col <= 4; ++col)
            cells += protocol::LayoutBit(layout.Rows[static_cast<std::size_t>(row - 1)], col) ? 'W'
                                                                                              : 'R';
        rows << cells;
    }
    return rows;
}

// A radio button is pressed on its round indicator, where a click always lands.
QPoint Indicator(QWidget* radio) {
    return {6, radio->height() / 2};
}

}  // namespace

class WorkflowTest : public QObject {
    Q_OBJECT
private slots:
    // START, the wait, the summary, then the detailed results and a second look at them.
    void examinationFromStartToDetails() {
        Session s(40);  // the default program lasts a second
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        QCOMPARE(EnabledControls(f), kIdle);

        s.Press(f.ButtonStart);
        QCOMPARE(s.SentAfter(0, 2), protocol::StartSequence());
        QVERIFY(Waiting(f));
        QCOMPARE(EnabledControls(f), QStringList({"NOWY"}));
        QVERIFY(!f.GroupBoxWyniki->isHidden());
        QVERIFY(SummaryRowsHidden(f));
        QVERIFY(QTest::qWaitFor([&] { return f.BitBtnAnulujOczekiwanie->isVisible(); }, 1000));

        // The examiner has put the window away; the reply brings it back.
        f.showMinimized();
        QVERIFY(f.isMinimized());
        QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 1); }, kPatienceMs));
        QVERIFY(!f.isMinimized());
        QVERIFY(f.isVisible());
        QCOMPARE(s.Form().accepted, std::vector{protocol::ReplyKind::Summary});
        const QStringList summary = SummaryTexts(s.LastAnswer<protocol::SummaryResults>());
        QCOMPARE(ControlPanelSummary(f), summary);
        QCOMPARE(ResultsPanelSummary(f), summary);
        QVERIFY(SummaryRowsShown(f));
        QVERIFY(WaitingGone(f));
        // A reply does not re-enable send and start: NOWY comes first.
        QCOMPARE(EnabledControls(f),
                 QStringList({"NOWY", "BtnWYN", "GroupBoxProgram", "GroupBoxUklad"}));

        s.Press(f.BtnWYN);
        QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 2); }, kPatienceMs));
        QCOMPARE(s.Sent(), (Bytes{0x00, 0x02, protocol::kResultsDetailsRequestByte}));
        QCOMPARE(s.Form().accepted,
                 (std::vector{protocol::ReplyKind::Summary, protocol::ReplyKind::ResultDetails}));
        const auto details = s.LastAnswer<protocol::ResultDetails>();
        QVERIFY(details.Count() > 0);
        QCOMPARE(Rows(f.StringGridWyniki), ExpectedRows(details.Entries, &details.Reactions));
        QCOMPARE(f.LastResultDetails, std::optional(details));  // what the statistics read
        QCOMPARE(FrontPanel(f), f.PanelWYN);
        QCOMPARE(EnabledControls(f), QStringList({"NOWY", "BtnWYN", "BtnWYK", "BtnSTAT",
                                                  "GroupBoxProgram", "GroupBoxUklad"}));
        QVERIFY(WaitingGone(f));

        // Asked once since START: a second press only brings the results forward.
        s.Press(f.BtnSTER);
        QCOMPARE(FrontPanel(f), f.PanelSTER);
        s.Press(f.BtnWYN);
        QCOMPARE(FrontPanel(f), f.PanelWYN);
        QVERIFY(WaitingGone(f));
        QTest::qWait(300);
        QCOMPARE(s.Sent().size(), std::size_t{3});
        QCOMPARE(s.Form().accepted.size(), std::size_t{2});
    }

    // After an examination: NOWY, new parameters, and the next examination runs the new
    // program.
    void parametersChangeTheNextExamination() {
        Session s;
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        s.Press(f.ButtonStart);
        QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 1); }, kPatienceMs));
        s.Press(f.BtnWYN);
        QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 2); }, kPatienceMs));
        QCOMPARE(f.StringGridWyniki->RowCount(), 21);  // program 1: 20 stimuli
        std::size_t sent = s.Sent().size();

        s.Press(f.BtnSTER);  // the results panel covers the control panel
        s.Press(f.NOWY);
        QCOMPARE(s.SentAfter(sent, 1), protocol::NewExaminationSequence());
        QCOMPARE(EnabledControls(f), QStringList({"ButtonPrzeslij", "ButtonStart", "NOWY", "BtnWYK",
                                                  "BtnSTAT", "GroupBoxProgram", "GroupBoxUklad"}));
        sent += 1;

        s.Press(f.RBLewa, Indicator(f.RBLewa));  // program 2
        QVERIFY(f.RBLewa->isChecked() && f.RB_TEMP30->isChecked());
        s.Press(f.ButtonPrzeslij);
        QCOMPARE(s.SentAfter(sent, 3), *protocol::SendParametersSequence(2, 1));
        QCOMPARE(s.SentAfter(sent, 3), (Bytes{0x85, 0xA3, 0xC0}));
        QCOMPARE(EnabledControls(f), kIdle);
        QVERIFY(SummaryRowsHidden(f));
        QVERIFY(WaitingGone(f));
        sent += 3;

        s.Press(f.ButtonStart);
        QCOMPARE(s.SentAfter(sent, 2), protocol::StartSequence());
        QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 3); }, kPatienceMs));
        QCOMPARE(ControlPanelSummary(f), SummaryTexts(s.LastAnswer<protocol::SummaryResults>()));
        s.Press(f.BtnWYN);
        QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 4); }, kPatienceMs));
        QCOMPARE(f.StringGridWyniki->RowCount(), 31);  // program 2: 30 stimuli
        const auto details = s.LastAnswer<protocol::ResultDetails>();
        QCOMPARE(Rows(f.StringGridWyniki), ExpectedRows(details.Entries, &details.Reactions));
    }

    void programDetails() {
        Session s;
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        s.Press(f.RadioButton7, Indicator(f.RadioButton7));  // program 9
        s.Press(f.Button2);
        QCOMPARE(s.SentAfter(0, 2), (Bytes{0x00, *protocol::ProgramDetailsRequestByte(9)}));
        QCOMPARE(s.Sent(), (Bytes{0x00, 0x4C}));
        QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 1); }, kPatienceMs));
        QCOMPARE(s.Form().accepted, std::vector{protocol::ReplyKind::ProgramDetails});
        const auto program = s.LastAnswer<protocol::ProgramDetails>();
        QCOMPARE(Rows(f.StringGridProgram), ExpectedRows(program.Entries, nullptr));
        QCOMPARE(f.GroupBoxSzczegolyProgram->title(), QString::fromUtf8("Szczegóły programu NR 9"));
        QVERIFY(!f.GroupBoxSzczegolyProgram->isHidden());
        QVERIFY(f.GroupBoxSzczegolyUklad->isHidden());
        QVERIFY(WaitingGone(f));
        QCOMPARE(EnabledControls(f), kIdle);
    }

    // The layout request goes out eight seconds after the neutral byte, and the window shows
    // that it waits all along.
    void layoutDetails() {
        Session s;
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        s.Press(f.RadioButton12, Indicator(f.RadioButton12));  // layout 9
        Watcher text(f.LabelODP1);
        Bytes sentDuringPause;
        bool cancelShown = false;
        int blinks = 0;
        QTimer::singleShot(3000, &f, [&] {
            sentDuringPause = s.Sent();
            cancelShown = f.BitBtnAnulujOczekiwanie->isVisible();
            blinks = std::min(text.shows, text.hides);
        });
        s.Press(f.Button3);
        QCOMPARE(sentDuringPause, Bytes{0x00});
        QVERIFY(cancelShown);
        QVERIFY2(blinks >= 2, qPrintable(QString::number(blinks)));

        QCOMPARE(s.SentAfter(0, 2), (Bytes{0x00, *protocol::LayoutDetailsRequestByte(9)}));
        QCOMPARE(s.Sent(), (Bytes{0x00, 0x4E}));
        const auto log = s.Log();
        QVERIFY2(log[1].seconds - log[0].seconds >= 7.9,
                 qPrintable(QString::number(log[1].seconds - log[0].seconds)));

        QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 1); }, kPatienceMs));
        QCOMPARE(s.Form().accepted, std::vector{protocol::ReplyKind::LayoutDetails});
        QCOMPARE(Matrix(f), ExpectedMatrix(s.LastAnswer<protocol::LayoutDetails>()));
        QCOMPARE(f.GroupBoxSzczegolyUklad->title(),
                 QString::fromUtf8("Szczegóły układu reakcji NR 9"));
        QVERIFY(!f.GroupBoxSzczegolyUklad->isHidden());
        QVERIFY(f.GroupBoxSzczegolyProgram->isHidden());
        QCOMPARE(EnabledControls(f), kIdle);
    }

    // Cancel during an examination; the summary that comes afterwards waits on the line and
    // is the first thing the next request's reader finds.
    void cancelThenLateReply() {
        Session s(10);  // the default program lasts four seconds
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        Watcher text(f.LabelODP1);
        QElapsedTimer clock;
        clock.start();
        s.Press(f.ButtonStart);
        QVERIFY(QTest::qWaitFor([&] { return text.shows >= 2 && text.hides >= 2; }, 3000));
        QVERIFY(f.BitBtnAnulujOczekiwanie->isVisible());
        QVERIFY(Waiting(f));
        QVERIFY(f.Reader && !f.Reader->Finished());

        s.Press(f.BitBtnAnulujOczekiwanie);
        QVERIFY(WaitingGone(f));
        QCOMPARE(EnabledControls(f), kIdle);
        QVERIFY(QTest::qWaitFor([&] { return f.Reader->Finished(); }, kPatienceMs));

        // Well past the examination's end: the summary has reached the line by now.
        QTest::qWait(std::max<int>(0, 5500 - static_cast<int>(clock.elapsed())));
        QCOMPARE(s.Sent(), protocol::StartSequence());
        QVERIFY(s.Form().accepted.empty());
        QVERIFY(SummaryRowsHidden(f));
        QVERIFY(WaitingGone(f));

        s.Press(f.Button2);
        QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 1); }, kPatienceMs));
        QCOMPARE(s.Form().accepted, std::vector{protocol::ReplyKind::Summary});
        QCOMPARE(ControlPanelSummary(f), SummaryTexts(s.LastAnswer<protocol::SummaryResults>()));
        QVERIFY(SummaryRowsShown(f));
        QVERIFY(f.BtnWYN->isEnabled());
        // The program details behind it belong to a reader nobody started.
        QTest::qWait(300);
        QCOMPARE(s.Form().accepted.size(), std::size_t{1});
    }

    // START after a cancelled examination: the cancelled one's summary, come meanwhile, is no
    // result of the new one. Nothing is shown until the new examination ends, then its own.
    void startAfterACancelTakesOnlyItsOwnSummary() {
        Session s(10);  // the default program lasts four seconds
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        QElapsedTimer clock;
        clock.start();
        s.Press(f.ButtonStart);
        QVERIFY(QTest::qWaitFor([&] { return f.BitBtnAnulujOczekiwanie->isVisible(); }, 3000));
        s.Press(f.BitBtnAnulujOczekiwanie);
        QVERIFY(WaitingGone(f));
        // Well past the examination's end: its summary waits on the line.
        QTest::qWait(std::max<int>(0, 5500 - static_cast<int>(clock.elapsed())));
        QVERIFY(s.Form().accepted.empty());

        clock.restart();
        s.Press(f.ButtonStart);
        QCOMPARE(s.SentAfter(2, 2), protocol::StartSequence());
        QTest::qWait(1500);
        QVERIFY2(s.Form().accepted.empty(), "the cancelled examination's summary was taken");
        QVERIFY(Waiting(f));
        QVERIFY(SummaryRowsHidden(f));

        QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 1); }, kPatienceMs));
        QVERIFY2(clock.elapsed() >= 3500, qPrintable(QString::number(clock.elapsed()) + " ms"));
        QCOMPARE(s.Form().accepted, std::vector{protocol::ReplyKind::Summary});
        const std::vector<protocol::Reply> answers = s.Answers();
        QCOMPARE(answers.size(), std::size_t{2});
        QVERIFY2(answers[0] != answers[1], "the two examinations must differ to tell them apart");
        QCOMPARE(ControlPanelSummary(f),
                 SummaryTexts(std::get<protocol::SummaryResults>(answers[1])));
        QCOMPARE(s.Sent(), (Bytes{0x00, 0x02, 0x00, 0x02}));
    }

    // The same with the cancelled examination's reply still coming down the line when START
    // is pressed again (a long reply, sent at 9600 baud): START waits for the rest of it, so
    // the new reply starts the frame and is taken, and the old one is not.
    void startWhileALateReplyIsOnTheLine() {
        // This device answers START with a results table, 445 bytes: 0.46 s on the wire.
        Session s(0, "other-kind", true);
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        s.Press(f.ButtonStart);
        QVERIFY(QTest::qWaitFor([&] { return f.BitBtnAnulujOczekiwanie->isVisible(); }, 3000));
        s.Press(f.BitBtnAnulujOczekiwanie);
        s.Press(f.ButtonStart);
        QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 1); }, kPatienceMs));
        QTest::qWait(500);
        QCOMPARE(s.Sent(), (Bytes{0x00, 0x02, 0x00, 0x02}));
        QCOMPARE(s.Form().accepted, std::vector{protocol::ReplyKind::ResultDetails});
        const std::vector<protocol::Reply> answers = s.Answers(true);
        QCOMPARE(answers.size(), std::size_t{2});
        QVERIFY(answers[0] != answers[1]);
        const auto& own = std::get<protocol::ResultDetails>(answers[1]);
        QCOMPARE(Rows(f.StringGridWyniki), ExpectedRows(own.Entries, &own.Reactions));
    }

    // The reader accepted the summary, but the examiner cancelled before the window got it.
    void replyOfAStoppedReaderIsDropped() {
        Session s;
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        f.ButtonStartClick();
        // No events are served here, so the accepted reply stays queued for the window.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!f.Reader->Finished() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QVERIFY(f.Reader->Finished());
        f.BitBtnAnulujOczekiwanieClick();

        QTest::qWait(500);
        QVERIFY(s.Form().accepted.empty());
        QCOMPARE(s.Flashes(), 0);
        QVERIFY(SummaryRowsHidden(f));
        QVERIFY(!f.BtnWYN->isEnabled());
        QCOMPARE(EnabledControls(f), kIdle);
    }

    void misbehavingDevice_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("kind");  // of the reply the window takes, 0 for none
        QTest::newRow("reply in chunks") << "chunked" << int(protocol::ReplyKind::Summary);
        QTest::newRow("reply of another kind")
            << "other-kind" << int(protocol::ReplyKind::ResultDetails);
        QTest::newRow("stray byte first") << "stray" << 0;
        QTest::newRow("garbage") << "garbage" << 0;
        QTest::newRow("silence") << "silence" << 0;
        QTest::newRow("hang-up mid-reply") << "hangup" << 0;
    }
    void misbehavingDevice() {
        QFETCH(QString, fault);
        QFETCH(int, kind);
        Session s(0, fault.toStdString());
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        Watcher text(f.LabelODP1);
        s.Press(f.ButtonStart);
        QCOMPARE(s.SentAfter(0, 2), protocol::StartSequence());

        if (kind == int(protocol::ReplyKind::Summary)) {
            QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 1); }, kPatienceMs));
            QCOMPARE(s.Form().accepted, std::vector{protocol::ReplyKind::Summary});
            QCOMPARE(ControlPanelSummary(f),
                     SummaryTexts(s.LastAnswer<protocol::SummaryResults>()));
            QVERIFY(f.BtnWYN->isEnabled());
            return;
        }
        if (kind == int(protocol::ReplyKind::ResultDetails)) {
            // Taken for what it is: a results table, not a summary.
            QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 1); }, kPatienceMs));
            QCOMPARE(s.Form().accepted, std::vector{protocol::ReplyKind::ResultDetails});
            const auto details = s.LastAnswer<protocol::ResultDetails>(true);
            QVERIFY(details.Count() > 0);
            QCOMPARE(Rows(f.StringGridWyniki), ExpectedRows(details.Entries, &details.Reactions));
            QCOMPARE(FrontPanel(f), f.PanelWYN);
            QVERIFY(SummaryRowsHidden(f));
            QCOMPARE(EnabledControls(f), QStringList({"NOWY", "BtnWYK", "BtnSTAT",
                                                      "GroupBoxProgram", "GroupBoxUklad"}));
            QVERIFY(WaitingGone(f));
            return;
        }

        // Nothing to accept: the window keeps waiting, and keeps serving the examiner.
        QVERIFY(QTest::qWaitFor([&] { return text.shows >= 3 && text.hides >= 3; }, kPatienceMs));
        QVERIFY(s.Form().accepted.empty());
        QVERIFY(Waiting(f));
        QVERIFY(f.BitBtnAnulujOczekiwanie->isVisible());
        s.Press(f.BitBtnAnulujOczekiwanie);
        QVERIFY(WaitingGone(f));
        QCOMPARE(EnabledControls(f), kIdle);
        QVERIFY(QTest::qWaitFor([&] { return f.Reader->Finished(); }, kPatienceMs));
        QVERIFY(s.Form().accepted.empty());
        QCOMPARE(s.Flashes(), 0);
    }

    // A second press of BtnWYN inside the first press's pause asks again and starts its own
    // reader; the first press then starts one more reader on a frame buffer nothing has reset.
    // The results are still applied and announced once.
    void secondDetailsPressInsidePause() {
        Session s;
        QVERIFY(s.Ready());
        TForm1& f = s.Form();
        s.Press(f.ButtonStart);
        QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 1); }, kPatienceMs));

        bool secondPressed = false;
        QTimer::singleShot(1000, &f, [&] {
            s.Press(f.BtnWYN);
            secondPressed = true;
        });
        s.Press(f.BtnWYN);
        QVERIFY(secondPressed);
        QVERIFY(f.DetailsRequested);
        QVERIFY(f.Reader);  // the first press's own reader, started last
        QVERIFY(QTest::qWaitFor([&] { return NoticeDone(s, 2); }, kPatienceMs));
        QTest::qWait(1000);  // time enough for a reader to take the same frame twice

        QCOMPARE(s.Sent(), (Bytes{0x00, 0x02, 0xE1, 0xE1}));
        QCOMPARE(s.Form().accepted,
                 (std::vector{protocol::ReplyKind::Summary, protocol::ReplyKind::ResultDetails}));
        QCOMPARE(s.Flashes(), 2);
        const auto details = s.LastAnswer<protocol::ResultDetails>();
        QCOMPARE(Rows(f.StringGridWyniki), ExpectedRows(details.Entries, &details.Reactions));
    }
};

TARVOLIN_WINDOW_TEST_MAIN(WorkflowTest)
#include "WorkflowTest.moc"
