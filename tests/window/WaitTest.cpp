// The window while the device works: what the examiner may change during a wait, on a real
// port and a real SQLite file.

#include <QAction>
#include <QGroupBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "WindowFixture.h"
#include "WindowTestMain.h"
#include "protocol/FrameBuilder.h"
#include "records/ExaminationStore.h"
#include "window/Controls.h"

using namespace tarvolin;
using namespace tarvolin::window;
using tarvolin::window::test::WindowFixture;

namespace {

constexpr int kPatienceMs = 15000;

enum class State { Idle, WaitingForStart, WaitingForDetails, AfterReply, Cancelled };

// An examinee on file, so the window has someone chosen for START.
records::Examinee StoredExaminee(const QString& path) {
    auto store = records::OpenStore(path).value();
    records::Examinee e;
    e.id = records::NewRecordId();
    e.code = QStringLiteral("7/2026");
    e.surname = QStringLiteral("Zając");
    e.changed = records::Moment::now();
    if (!store->saveExaminee(e))
        qFatal("examinee not saved");
    return store->examineeById(e.id).value();
}

}  // namespace

Q_DECLARE_METATYPE(State)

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
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tarvolin.db"));
        const records::Examinee examinee = StoredExaminee(path);
        WindowFixture fx;
        fx.UseDatabase(path);
        TForm1& form = fx.Shown();
        QVERIFY(QTest::qWaitFor([&] { return form.storeSession()->isOpen(); }, kPatienceMs));
        form.SetExaminee(examinee);

        switch (state) {
            case State::Idle:
                break;
            case State::WaitingForStart:
                fx.Click(form.ButtonStart);
                break;
            case State::WaitingForDetails:
                fx.Click(form.Button2);
                break;
            case State::AfterReply:
                fx.Click(form.ButtonStart);
                fx.DeviceSends(0, protocol::EncodeReply(
                                      protocol::SummaryResults{34, 28, 50, 4, 1, 1, 1, 1, 0}));
                QTRY_VERIFY_WITH_TIMEOUT(!form.Timer1->isActive(), kPatienceMs);
                break;
            case State::Cancelled:
                fx.Click(form.ButtonStart);
                QTRY_VERIFY_WITH_TIMEOUT(form.BitBtnAnulujOczekiwanie->isVisible(), kPatienceMs);
                fx.Click(form.BitBtnAnulujOczekiwanie);
                break;
        }

        // The examinee is locked exactly when the program and layout are.
        QCOMPARE(form.GroupBoxProgram->isEnabled(), choosable);
        QCOMPARE(form.GroupBoxUklad->isEnabled(), choosable);
        for (QAbstractButton* b : {form.ButtonBadanyWybierz, form.ButtonBadanyBez})
            QVERIFY2(b->isEnabled() == choosable, qPrintable(b->objectName()));
        for (QAction* a :
             {form.ActionNowyBadany, form.ActionWybierzBadanego, form.ActionBezBadanego})
            QVERIFY2(a->isEnabled() == choosable, qPrintable(a->objectName()));
        // Mending the chosen person's record changes nobody's result.
        QVERIFY(form.ActionEdytujBadanego->isEnabled());

        // Its shortcut cannot drop the examinee either while the device works.
        QTest::keyClick(&form, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(form.CurrentExaminee().has_value(), !choosable);
    }
};

TARVOLIN_WINDOW_TEST_MAIN(WaitTest)
#include "WaitTest.moc"
