// The keyboard in the main window and the history: Tab and Shift+Tab stop only on controls the
// examiner can see and use, START and NOWY are never out of reach, the control with the
// keyboard wears a frame that can be seen, and a table is left with Tab.

#include <QApplication>
#include <QComboBox>
#include <QTableView>
#include <QTemporaryDir>

#include "WindowFixture.h"
#include "WindowTestMain.h"
#include "protocol/FrameBuilder.h"
#include "records/ExaminationStore.h"
#include "records/HistoryModel.h"
#include "window/Controls.h"
#include "window/HistoryDialog.h"

using namespace tarvolin;
using namespace tarvolin::window;
using tarvolin::window::test::WindowFixture;

namespace {

constexpr int kPatienceMs = 15000;
constexpr int kPresses = 60;  // more than the window has controls

enum class State { Fresh, Results, Details, Chart, Statistics, Waiting };

const protocol::SummaryResults kSummary{35, 21, 62, 4, 1, 1, 1, 1, 0};

protocol::ResultDetails SomeDetails() {
    protocol::ResultDetails details;
    details.Duration = 40;
    for (std::uint8_t i = 0; i < 6; ++i) {
        details.Entries.push_back({i, 0, std::uint8_t(i % 2 ? 0x01 : 0x04)});
        details.Reactions.push_back(std::uint8_t(30 + i));
    }
    return details;
}

// What the examiner sees at the centre of `w` is `w` (or a part of it): nothing lies over it.
bool Seen(TForm1& form, QWidget* w) {
    QWidget* at = form.childAt(w->mapTo(&form, w->rect().center()));
    return at && (at == w || w->isAncestorOf(at));
}

// The stops Tab (or Shift+Tab) visits from the focus, once round.
QList<QWidget*> Chain(bool backwards) {
    QList<QWidget*> chain;
    for (int i = 0; i < kPresses; ++i) {
        QWidget* now = QApplication::focusWidget();
        if (!now)
            break;
        if (chain.contains(now))
            break;
        chain << now;
        QTest::keyClick(now, backwards ? Qt::Key_Backtab : Qt::Key_Tab);
    }
    return chain;
}

QString Names(const QList<QWidget*>& chain) {
    QStringList names;
    for (QWidget* w : chain)
        names << w->objectName();
    return names.join(QLatin1Char(' '));
}

}  // namespace

Q_DECLARE_METATYPE(State)

class FocusTest : public QObject {
    Q_OBJECT
private slots:
    void tabVisitsWhatCanBeSeenAndUsed_data() {
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("keyboardToStatistics");  // STATYSTYKA pressed with Space
        QTest::newRow("fresh window") << State::Fresh << false;
        QTest::newRow("results arrived") << State::Results << false;
        QTest::newRow("detailed results in front") << State::Details << false;
        QTest::newRow("chart in front") << State::Chart << false;
        QTest::newRow("statistics in front, by the mouse") << State::Statistics << false;
        QTest::newRow("statistics in front, by the keyboard") << State::Statistics << true;
        QTest::newRow("waiting for the device") << State::Waiting << false;
    }
    void tabVisitsWhatCanBeSeenAndUsed() {
        QFETCH(State, state);
        QFETCH(bool, keyboardToStatistics);
        WindowFixture fx;
        TForm1& form = fx.Shown();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        if (state != State::Fresh && state != State::Waiting) {
            form.ReplyAccepted(kSummary, protocol::EncodeReply(kSummary));
            const protocol::ResultDetails details = SomeDetails();
            form.ReplyAccepted(details, protocol::EncodeReply(details));
            QVERIFY(form.BtnSTAT->isEnabled());
        }
        switch (state) {
            case State::Details:
                form.PanelWYN->raise();
                break;
            case State::Chart:
                fx.Click(form.BtnWYK);
                break;
            case State::Statistics:
                if (keyboardToStatistics) {
                    form.BtnSTAT->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(form.BtnSTAT, Qt::Key_Space);
                } else {
                    fx.Click(form.BtnSTAT);
                }
                QCOMPARE(form.FrontPanel(), form.PanelSTAT);
                break;
            case State::Waiting:
                fx.Click(form.ButtonStart);
                QTRY_VERIFY_WITH_TIMEOUT(form.BitBtnAnulujOczekiwanie->isVisible(), kPatienceMs);
                break;
            default:
                break;
        }
        // Wherever the focus was left (a reply may have put another panel over it), one Tab
        // brings it where it can be seen.
        if (!QApplication::focusWidget())
            form.BtnSTER->setFocus(Qt::OtherFocusReason);
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);

        const QList<QWidget*> forwards = Chain(false);
        const QList<QWidget*> backwards = Chain(true);
        QVERIFY2(forwards.size() >= 3 && forwards.size() < kPresses, qPrintable(Names(forwards)));
        // The same stops either way round.
        QCOMPARE(QSet<QWidget*>(backwards.begin(), backwards.end()),
                 QSet<QWidget*>(forwards.begin(), forwards.end()));
        for (QWidget* w : forwards) {
            QVERIFY2(w->isEnabled() && w->isVisible() && Seen(form, w),
                     qPrintable(w->objectName() + QStringLiteral(" in ") + Names(forwards)));
            // The frame shows on it.
            w->setFocus(Qt::TabFocusReason);
            QVERIFY2(form.focusFrame()->isVisible() && form.focusFrame()->target() == w &&
                         form.focusFrame()->geometry() == w->geometry(),
                     qPrintable(w->objectName()));
        }

        // START and NOWY: in the chain on the control panel (when the device lets them be
        // used); from any other panel STEROWANIE is, and brings them in.
        if (form.FrontPanel() != form.PanelSTER) {
            QVERIFY2(forwards.contains(form.BtnSTER), qPrintable(Names(forwards)));
            form.BtnSTER->setFocus(Qt::TabFocusReason);
            QTest::keyClick(form.BtnSTER, Qt::Key_Space);
            QCOMPARE(form.FrontPanel(), form.PanelSTER);
        }
        const QList<QWidget*> control = Chain(false);
        for (QPushButton* b : {form.ButtonStart, form.NOWY}) {
            if (b->isEnabled())
                QVERIFY2(control.contains(b), qPrintable(Names(control)));
        }
        QVERIFY(control.contains(form.NOWY));
        QCOMPARE(control.contains(form.ButtonStart), state != State::Waiting);
    }

    // The frame is drawn where it can be seen: on the edge of the button with the keyboard.
    void focusFrameIsDrawnOnTheButton() {
        WindowFixture fx;
        TForm1& form = fx.Shown();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const QImage before = form.grab().toImage();
        form.ButtonStart->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QImage after = form.grab().toImage();
        const QPoint edge =
            form.ButtonStart->mapTo(&form, QPoint(form.ButtonStart->width() / 2, 2));
        QCOMPARE(after.pixelColor(edge), QColor(0, 84, 227));
        QVERIFY(before.pixelColor(edge) != after.pixelColor(edge));
        // Nothing else of the button changes: its caption's centre reads as before.
        const QPoint middle = form.ButtonStart->mapTo(&form, form.ButtonStart->rect().center());
        QCOMPARE(after.pixelColor(middle), before.pixelColor(middle));
        QCOMPARE(form.ButtonStart->geometry(), QRect(464, 48, 153, 25));
    }

    // In the history the arrows move between rows and Tab goes on to the buttons.
    void tabLeavesTheHistoryTable() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarvolin.db"));
        {
            auto store = records::OpenStore(path).value();
            for (int i = 0; i < 2; ++i) {
                records::Examination x;
                x.id = records::NewRecordId();
                x.station = QStringLiteral("S");
                x.program = 1;
                x.layout = 1;
                x.finished = records::Moment::fromDateTime(
                    QDateTime::currentDateTime().addSecs(-60 * (i + 1)));
                x.started = x.finished;
                const protocol::WireBytes bytes = protocol::EncodeReply(kSummary);
                x.summary = records::ExaminationSummary{
                    kSummary, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                         qsizetype(bytes.size()))};
                if (!store->saveExamination(x))
                    qFatal("examination not saved");
            }
        }
        WindowFixture fx;
        fx.UseDatabase(path);
        TForm1& form = fx.Shown();
        QVERIFY(QTest::qWaitFor([&] { return form.storeSession()->isOpen(); }, kPatienceMs));
        form.ActionHistoria->trigger();
        auto* history = qobject_cast<HistoryDialog*>(form.History());
        QVERIFY(history);
        QVERIFY(QTest::qWaitFor([&] { return history->model().rowCount() == 2; }, kPatienceMs));
        QVERIFY(QTest::qWaitForWindowActive(history));
        history->Tabela->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(!history->currentId().isEmpty());
        const int row = history->Tabela->currentIndex().row();
        QTest::keyClick(history->Tabela, Qt::Key_Down);
        QCOMPARE(history->Tabela->currentIndex().row(), row + 1);
        QTest::keyClick(history->Tabela, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != history->Tabela);
        QCOMPARE(QApplication::focusWidget()->window(), history);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), history->Tabela);
    }
};

TARVOLIN_WINDOW_TEST_MAIN(FocusTest)
#include "FocusTest.moc"
