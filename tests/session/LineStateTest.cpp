// The line's state as the window shows it, following a real link on real pseudo-terminals:
// what the sign says, and which actions a missing device refuses.

#include <QSignalSpy>
#include <QtTest>

#include <fstream>
#include <memory>

#include "link/Seriall_Unit.h"
#include "session/LineState.h"
#include "tests/platform/PseudoTerminal.h"

using namespace tarvolin;
using session::LineState;
using State = LineState::State;
using Use = LineState::Use;

namespace {

constexpr int kPatienceMs = 10000;
// The refusal's full wording, which differs from the sign's for the same state; with no port, both
// uses give this text.
const QString kNoPortBox = QStringLiteral("Nie wybrano portu. Wybierz port w menu Port COM.");

// Each value names a series of steps that signAndRefusals() carries out; Back goes through the
// steps of Pulled first.
enum class Scenario { Fresh, Connected, Pulled, PickedWhileAbsent, Back, SavedPortMissing };

// A link with its own temporary home and pseudo-terminals as devices, and a line state following
// it. Each test builds a new one, so no port or saved choice carries over.
class Bench {
public:
    // The home is set before anything else touches the link, so ports and saved options are looked
    // up in the temporary folder.
    Bench() {
        link.SetHomeFolder(home.Path());
        line.Follow(link);
    }
    // Runs before any member is destroyed, so the link is shut down while the line and the
    // terminals still exist.
    ~Bench() { link.Shutdown(); }
    // Plugging a name again maps it to a new terminal, which is how a device returns after
    // HangUp(). Old terminals stay in the list until the bench goes, and references handed out
    // stay valid as it grows, because it holds pointers.
    testing::PseudoTerminal& Plug(const std::string& name) {
        ptys.push_back(std::make_unique<testing::PseudoTerminal>());
        home.MapPort(name, ptys.back()->Path());
        return *ptys.back();
    }
    // Runs the event loop while waiting, and returns at once if the state is already there. A test
    // expecting a state to come back must therefore see it left first.
    bool Reaches(State state) {
        return QTest::qWaitFor([&] { return line.Current() == state; }, kPatienceMs);
    }

    // Members are destroyed from the last to the first: the line before the link it follows, and
    // the link before its terminals and home.
    testing::TempHome home;
    std::vector<std::unique_ptr<testing::PseudoTerminal>> ptys;
    link::TSeriall link;
    LineState line;
};

}  // namespace

// Lets the two enums be test data columns. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Scenario)
Q_DECLARE_METATYPE(State)

class LineStateTest : public QObject {
    Q_OBJECT
private slots:
    // A request is refused in every state but Connected, a reset only when there is no port. A
    // saved port that is missing counts as no port, whereas one picked by hand keeps its name and
    // is waited for.
    void signAndRefusals_data() {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<bool>("requestRefused");
        QTest::addColumn<bool>("resetRefused");
        QTest::newRow("nothing chosen")
            << Scenario::Fresh << State::NoPort << QString()
            << "Nie wybrano portu – wybierz port w menu Port COM" << true << true;
        QTest::newRow("saved port missing at start")
            << Scenario::SavedPortMissing << State::NoPort << QString()
            << "Nie wybrano portu – wybierz port w menu Port COM" << true << true;
        QTest::newRow("connected")
            << Scenario::Connected << State::Connected << "COM1" << QString() << false << false;
        QTest::newRow("pulled") << Scenario::Pulled << State::Lost << "COM1"
                                << "COM1: urządzenie odłączone – czekam na jego powrót" << true
                                << false;
        QTest::newRow("picked while absent")
            << Scenario::PickedWhileAbsent << State::Absent << "COM2"
            << "COM2: brak urządzenia – czekam na jego podłączenie" << true << false;
        QTest::newRow("back") << Scenario::Back << State::Connected << "COM1" << QString() << false
                              << false;
    }
    void signAndRefusals() {
        QFETCH(Scenario, scenario);
        QFETCH(State, state);
        QFETCH(QString, port);
        QFETCH(QString, sign);
        QFETCH(bool, requestRefused);
        QFETCH(bool, resetRefused);
        Bench bench;
        // COM1 is present in every row, so the rows ending in NoPort show that a device at hand is
        // not taken unasked.
        testing::PseudoTerminal& com1 = bench.Plug("COM1");
        switch (scenario) {
            case Scenario::Fresh:
                break;
            case Scenario::SavedPortMissing:
                // The temporary stream closes at the end of this statement, so the choice is on
                // disk before InitPorts() runs. COM2 is never plugged in.
                std::ofstream(bench.home.Path() / "opcje.opt", std::ios::binary) << "COM2\r\n";
                bench.link.InitPorts();
                break;
            case Scenario::Connected:
                QVERIFY(bench.link.OpenPort("COM1", false));
                break;
            case Scenario::Pulled:
            case Scenario::Back:
                QVERIFY(bench.link.OpenPort("COM1", false));
                com1.HangUp();
                // Back needs this wait as well: without it the later wait for Connected could be
                // met by the state from before the pull.
                QVERIFY(bench.Reaches(State::Lost));
                // No second OpenPort(): the link has to find the returned device by itself.
                if (scenario == Scenario::Back)
                    bench.Plug("COM1");
                break;
            case Scenario::PickedWhileAbsent:
                // The call fails because COM2 is not there, yet the pick is kept, which gives
                // Absent and not NoPort.
                QVERIFY(!bench.link.OpenPort("COM2", false));
                break;
        }
        QVERIFY(bench.Reaches(state));
        QCOMPARE(bench.line.Port(), port);
        QCOMPARE(bench.line.SignText(), sign);
        QVERIFY(!bench.line.MenuText().isEmpty());
        if (!port.isEmpty())
            QVERIFY(bench.line.MenuText().startsWith(port));
        // An empty refusal means the action is allowed.
        QCOMPARE(!bench.line.Refusal(Use::Request).isEmpty(), requestRefused);
        QCOMPARE(!bench.line.Refusal(Use::Reset).isEmpty(), resetRefused);
        if (state == State::NoPort) {
            QCOMPARE(bench.line.Refusal(Use::Request), kNoPortBox);
            QCOMPARE(bench.line.Refusal(Use::Reset), kNoPortBox);
        } else if (requestRefused) {
            QVERIFY(bench.line.Refusal(Use::Request).contains(port));
        }
    }

    // The window redraws on each change: a pull and a return are two changes, told once each.
    void eachChangeIsToldOnce() {
        Bench bench;
        testing::PseudoTerminal& com1 = bench.Plug("COM1");
        QVERIFY(bench.link.OpenPort("COM1", false));
        QVERIFY(bench.Reaches(State::Connected));
        std::vector<State> seen;
        // Connected only after the first connection is reached, so that change is not recorded.
        connect(&bench.line, &LineState::changed, this,
                [&] { seen.push_back(bench.line.Current()); });
        com1.HangUp();
        // Lost must be seen before the device returns, or the two changes could not be told apart.
        QVERIFY(bench.Reaches(State::Lost));
        bench.Plug("COM1");
        QVERIFY(bench.Reaches(State::Connected));
        // Keeps the event loop running a little longer, so that a repeated signal would be
        // recorded and make the list longer than two.
        QTest::qWait(300);
        QCOMPARE(seen, (std::vector<State>{State::Lost, State::Connected}));
    }
};

QTEST_GUILESS_MAIN(LineStateTest)
#include "LineStateTest.moc"
