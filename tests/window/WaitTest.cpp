// The window while the device works: what the examiner may change during a wait, on a real
// port and a real SQLite file.

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "WindowFixture.h"
#include "WindowTestMain.h"
#include "protocol/Captions.h"
#include "protocol/FrameBuilder.h"
#include "records/ExaminationStore.h"
#include "window/Controls.h"

using namespace tarvolin;
using namespace tarvolin::window;
using tarvolin::window::test::WindowFixture;

namespace {

// Upper limit for the waits on the window. They poll and return as soon as their condition holds,
// so only a failing run spends the full 15 seconds.
constexpr int kPatienceMs = 15000;

// The moments at which the examinee choice is tested. The test's switch brings the window to each
// one by clicks and, for AfterReply, by bytes from the device.
enum class State { Idle, WaitingForStart, WaitingForDetails, AfterReply, Cancelled };
// What happens between the arrival of a result and the check of whose it is said to be.
enum class Then { Nothing, OtherChosen, NoOneChosen, NOWY, ArchivalOfOther };

// An examinee on file, so the window has someone chosen for START.
records::Examinee StoredExaminee(const QString& path,
                                 const QString& code = QStringLiteral("7/2026"),
                                 const QString& surname = QStringLiteral("Zając")) {
    auto store = records::OpenStore(path).value();
    records::Examinee e;
    e.id = records::NewRecordId();
    e.code = code;
    e.surname = surname;
    e.changed = records::Moment::now();
    // QVERIFY returns without a value, so it cannot stand in a function that returns a record;
    // qFatal ends the whole test program instead.
    if (!store->saveExaminee(e))
        qFatal("examinee not saved");
    // Read back, so that the tests hold the record as the store returns it, not the one filled in
    // above.
    return store->examineeById(e.id).value();
}

}  // namespace

// addColumn and QFETCH pass the enums through Qt's meta-type system. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Then)

class WaitTest : public QObject {
    Q_OBJECT
private slots:
    void examineeChoiceIsLockedLikeTheProgram_data() {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("choosable");
        QTest::newRow("idle") << State::Idle << true;
        QTest::newRow("waiting for START") << State::WaitingForStart << false;
        QTest::newRow("waiting for program details") << State::WaitingForDetails << false;
        QTest::newRow("after the reply") << State::AfterReply << true;
        QTest::newRow("wait cancelled") << State::Cancelled << true;
    }
    void examineeChoiceIsLockedLikeTheProgram() {
        QFETCH(State, state);
        QFETCH(bool, choosable);
        // Declared before the fixture and so destroyed after it: the window is gone before the
        // folder with its database is removed.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarvolin.db"));
        const records::Examinee examinee = StoredExaminee(path);
        WindowFixture fx;
        // Has to come before Shown(), which builds the window and hands it the path; a path set
        // later would not reach it.
        fx.UseDatabase(path);
        TForm1& form = fx.Shown();
        QVERIFY(QTest::qWaitFor([&] { return form.storeSession()->isOpen(); }, kPatienceMs));
        form.SetExaminee(examinee);

        switch (state) {
            case State::Idle:
                break;
            case State::WaitingForStart:
                // Nothing is written to the pseudo-terminal in this state or the next, so the wait
                // is still running when the checks below are made.
                fx.Click(form.ButtonStart);
                break;
            case State::WaitingForDetails:
                fx.Click(form.Button2);
                break;
            case State::AfterReply:
                fx.Click(form.ButtonStart);
                // Port 0 is the COM1 that the fixture adds by default.
                fx.DeviceSends(0, protocol::EncodeReply(
                                      protocol::SummaryResults{34, 28, 50, 4, 1, 1, 1, 1, 0}));
                QTRY_VERIFY_WITH_TIMEOUT(!form.Timer1->isActive(), kPatienceMs);
                break;
            case State::Cancelled:
                fx.Click(form.ButtonStart);
                // Click aims at a position in the window, not at the widget, so the cancel button
                // must be on the screen before it can be hit.
                QTRY_VERIFY_WITH_TIMEOUT(form.BitBtnAnulujOczekiwanie->isVisible(), kPatienceMs);
                fx.Click(form.BitBtnAnulujOczekiwanie);
                break;
        }

        // The examinee is locked exactly when the program and layout are.
        QCOMPARE(form.GroupBoxProgram->isEnabled(), choosable);
        QCOMPARE(form.GroupBoxUklad->isEnabled(), choosable);
        for (QAbstractButton* b : {form.ButtonBadanyWybierz, form.ButtonBadanyBez})
            QVERIFY2(b->isEnabled() == choosable, qPrintable(b->objectName()));
        // Nor is anyone erased while the device examines them.
        for (QAction* a : {form.ActionNowyBadany, form.ActionWybierzBadanego,
                           form.ActionBezBadanego, form.eraseExamineeAction})
            QVERIFY2(a->isEnabled() == choosable, qPrintable(a->objectName()));
        // Mending the chosen person's record changes nobody's result.
        QVERIFY(form.ActionEdytujBadanego->isEnabled());

        // Its shortcut cannot drop the examinee either while the device works.
        QTest::keyClick(&form, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        // The shortcut works exactly when the choice is open, hence the negation: in the idle row
        // it drops the examinee, while in the row waiting for START the examinee must still be
        // there.
        QCOMPARE(form.CurrentExaminee().has_value(), !choosable);
    }

    // A running examination shows how far it is: the seconds since START and, for a program
    // of known length sent to the device, the seconds left; PRZEŚLIJ PARAMETRY says what it
    // sent without a box.
    void aRunningExaminationShowsHowFarItIs_data() {
        QTest::addColumn<int>("program");   // sent before START; 0: nothing sent
        QTest::addColumn<QString>("left");  // the first "left" line; empty: none
        QTest::newRow("program 2") << 2 << "zostało: 110 s";
        QTest::newRow("program 1") << 1 << "zostało: 40 s";
        QTest::newRow("a user's program") << 7 << QString();
        QTest::newRow("nothing sent: the device's own") << 0 << QString();
    }
    // Follows one examination from the optional sending of parameters through START and the first
    // two readings of the counter to the reply, which must hide the label again. No database is
    // set, so no examinee is involved.
    void aRunningExaminationShowsHowFarItIs() {
        QFETCH(int, program);
        QFETCH(QString, left);
        WindowFixture fx;
        TForm1& form = fx.Shown();
        if (program > 0) {
            // The buttons are taken by position, program 7 at index 6. The comparison below proves
            // that this order matches the window's own numbering.
            form.GroupBoxProgram->findChildren<QRadioButton*>()[program - 1]->setChecked(true);
            QCOMPARE(form.SelectedProgram(), program);
            fx.Click(form.ButtonPrzeslij);
            QVERIFY(form.parametersSentLabel->isVisible());
            const QString sent = form.parametersSentLabel->text();
            // The test never touches the layout, so layout 1 is the one the window starts with.
            QVERIFY2(sent.contains(QString::fromUtf8(protocol::ProgramCaption(program))) &&
                         sent.contains(QStringLiteral("układ 1.")),
                     qPrintable(sent));
            // Message boxes are top-level windows even when they have a parent. One that exists
            // but is hidden does no harm; only a visible one fails.
            for (QWidget* top : QApplication::topLevelWidgets())
                QVERIFY2(!qobject_cast<QMessageBox*>(top) || !top->isVisible(),
                         "a box after PRZEŚLIJ PARAMETRY");
        } else {
            QVERIFY(!form.parametersSentLabel->isVisible());
        }
        QVERIFY(!form.waitProgressLabel->isVisible());

        fx.Click(form.ButtonStart);
        QTRY_VERIFY_WITH_TIMEOUT(form.waitProgressLabel->isVisible(), kPatienceMs);
        // Copied once, so that both parts are checked at the same instant: for program 2, "110 s"
        // left belongs to "0 s" since START.
        QString text = form.waitProgressLabel->text();
        QVERIFY2(text.startsWith(QStringLiteral("od startu: 0 s")), qPrintable(text));
        // Works both ways: with program 7 or nothing sent, the word itself must be missing.
        QCOMPARE(text.contains(QStringLiteral("zostało")), !left.isEmpty());
        if (!left.isEmpty())
            QVERIFY2(text.contains(left), qPrintable(text));
        // The space before "s" keeps "10 s" from matching. The change is due after one second, so
        // the limit leaves two to spare.
        QTRY_VERIFY_WITH_TIMEOUT(
            form.waitProgressLabel->text().startsWith(QStringLiteral("od startu: 1 s")), 3000);

        fx.DeviceSends(
            0, protocol::EncodeReply(protocol::SummaryResults{34, 28, 50, 4, 1, 1, 1, 1, 0}));
        QTRY_VERIFY_WITH_TIMEOUT(!form.Timer1->isActive(), kPatienceMs);
        QVERIFY(!form.waitProgressLabel->isVisible());
    }

    // The result on the screen is never read as the next examinee's: when it belongs to someone
    // other than the one chosen for START, the window says whose it is.
    void theWindowSaysWhoseResultIsShown_data() {
        QTest::addColumn<bool>("examinedSomeone");  // START for Zając, or for no one
        QTest::addColumn<Then>("then");
        QTest::addColumn<QString>("says");  // empty: nothing to say
        QTest::newRow("the same examinee") << true << Then::Nothing << QString();
        QTest::newRow("another examinee chosen after") << true << Then::OtherChosen << "7/2026";
        QTest::newRow("no one chosen after") << true << Then::NoOneChosen << "7/2026";
        // With no examinee at START the result has no code to show, so the label has to use these
        // words.
        QTest::newRow("a result of no one, someone chosen")
            << false << Then::OtherChosen << "BEZ BADANEGO";
        QTest::newRow("no one, no one chosen") << false << Then::Nothing << QString();
        QTest::newRow("after NOWY") << true << Then::NOWY << QString();
        QTest::newRow("archival of another: its marker names them")
            << true << Then::ArchivalOfOther << QString();
    }
    void theWindowSaysWhoseResultIsShown() {
        QFETCH(bool, examinedSomeone);
        QFETCH(Then, then);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarvolin.db"));
        const records::Examinee examinee = StoredExaminee(path);
        // A second record in the same file, with an id of its own.
        const records::Examinee other =
            StoredExaminee(path, QStringLiteral("9/2026"), QStringLiteral("Kowal"));
        WindowFixture fx;
        fx.UseDatabase(path);
        TForm1& form = fx.Shown();
        QVERIFY(QTest::qWaitFor([&] { return form.storeSession()->isOpen(); }, kPatienceMs));
        if (examinedSomeone)
            form.SetExaminee(examinee);
        fx.Click(form.ButtonStart);
        fx.DeviceSends(
            0, protocol::EncodeReply(protocol::SummaryResults{34, 28, 50, 4, 1, 1, 1, 1, 0}));
        // Waits for the result itself rather than for the timer, because the steps below change or
        // copy what is shown.
        QTRY_VERIFY_WITH_TIMEOUT(form.shownExamination()->examination().has_value(), kPatienceMs);
        switch (then) {
            case Then::OtherChosen:
                // The person chosen must differ from the one examined: Kowal after Zając, but
                // Zając will do when no one was examined.
                form.SetExaminee(examinedSomeone ? other : examinee);
                break;
            case Then::NoOneChosen:
                form.BezBadanegoClick();
                break;
            case Then::NOWY:
                // Choosing Kowal alone would bring up the label with 7/2026, as the OtherChosen
                // row shows; the click on NOWY must leave it hidden.
                form.SetExaminee(other);
                fx.Click(form.NOWY);
                break;
            case Then::ArchivalOfOther: {
                // A copy of the result just received, reassigned to Kowal while Zając stays
                // chosen, gives an archival examination of someone else.
                records::Examination x = *form.shownExamination()->examination();
                x.examineeId = other.id;
                form.ShowArchival(x, QStringLiteral("9/2026  Kowal"));
                QVERIFY(form.LabelArchiwum->isVisible());
                QVERIFY(form.LabelArchiwum->text().contains(QStringLiteral("9/2026")));
                break;
            }
            case Then::Nothing:
                break;
        }
        QCOMPARE(form.whoseResultLabel->isVisible(), !says.isEmpty());
        if (!says.isEmpty()) {
            QVERIFY2(form.whoseResultLabel->text().contains(says),
                     qPrintable(form.whoseResultLabel->text()));
            // Where the archival marker would be, never over it or another control.
            QCOMPARE(form.whoseResultLabel->geometry(), form.LabelArchiwum->geometry());
            // Both labels occupy the same rectangle, so only one may be visible. The archival row
            // expects no text and does not get here; its marker is checked in the switch.
            QVERIFY(!form.LabelArchiwum->isVisible());
        }
    }
};

// Supplies main(). The include after it brings in the meta-object code that Q_OBJECT needs for a
// class defined in a .cpp file, and through which Qt Test finds the slots.
TARVOLIN_WINDOW_TEST_MAIN(WaitTest)
#include "WaitTest.moc"
