// The fault campaign: the real window and link against the real simulator misbehaving in
// every way it can, a port held by another process, hostile settings files, a settings
// folder that cannot be written, and the window closed in the middle of things. Whatever
// happens, the outcome is clear, nothing crashes, the UI thread keeps serving events, and
// no reply is applied twice.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "tests/hardening/Harness.h"
#include "tests/platform/PseudoTerminal.h"
#include "tests/window/WindowTestMain.h"

namespace tarvolin::hardening {
namespace {

// A UI thread that is never held up longer than one turn of a reader's back-off or one
// slice of a pause. Loose on purpose: this catches a blocked thread, not a slow machine.
constexpr qint64 kLongestUiGapMs = 500;

using Action = void (TForm1::*)();

// An instant simulator, misbehaving as `fault` says ("none": behaving).
std::vector<std::string> SimArgs(const QString& fault) {
    std::vector<std::string> args = {"--speed", "0"};
    if (fault != "none")
        args.insert(args.end(), {"--fault", fault.toStdString()});
    return args;
}

struct Expected {
    std::optional<p::ReplyKind> applied;  // the reply the views show, or none
    bool unavailable = false;             // the device said "no results yet"
};

}  // namespace

class FaultTest : public QObject {
    Q_OBJECT

    // A window on `home` whose opcje.opt names COM1.
    static std::unique_ptr<RecordingForm> Window(const fs::path& home) {
        WriteFile(home / "opcje.opt", "COM1\r\n");
        auto form = std::make_unique<RecordingForm>(home);
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    static bool Waiting(TForm1& form) { return form.Timer1->isActive(); }

private slots:
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        // Whatever Qt starts once per process (fonts, platform) is started before any count.
        TempDir home;
        auto form = std::make_unique<RecordingForm>(home.Path());
        form->show();
        Serve(50);
    }

    // Every fault mode against every action that awaits a reply, each followed by the
    // actions that await none (sent to a line that may be dead by then). An action whose
    // reply never becomes whole leaves the window waiting until the examiner cancels.
    void everyFaultAgainstEveryAction_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("expected");  // a ReplyKind, 0 for none, -1 "unavailable"
        const int none = 0, unavailable = -1;
        const int summary = int(p::ReplyKind::Summary), program = int(p::ReplyKind::ProgramDetails),
                  layout = int(p::ReplyKind::LayoutDetails),
                  results = int(p::ReplyKind::ResultDetails);
        struct Row {
            const char* fault;
            int start, programDetails, layoutDetails, detailedResults;
        };
        // Detailed results are asked for before any examination: the device says so.
        const Row rows[] = {
            {"none", summary, program, layout, unavailable},
            {"chunked", summary, program, layout, unavailable},
            // One byte before the frame shifts every marker: never a reply.
            {"stray", none, none, none, none},
            {"garbage", none, none, none, none},
            {"silence", none, none, none, none},
            {"other-kind", results, layout, program, layout},
            {"hangup", none, none, none, none},
        };
        for (const Row& r : rows) {
            const std::pair<const char*, int> actions[] = {{"START", r.start},
                                                           {"program details", r.programDetails},
                                                           {"layout details", r.layoutDetails},
                                                           {"detailed results", r.detailedResults}};
            for (const auto& [action, expected] : actions)
                QTest::addRow("%s, %s", r.fault, action) << r.fault << action << expected;
        }
    }
    void everyFaultAgainstEveryAction() {
        QFETCH(QString, fault);
        QFETCH(QString, action);
        QFETCH(int, expected);
        TempDir home;
        Sim sim(home.Path(), SimArgs(fault));
        QVERIFY(sim.Ready());
        auto form = Window(home.Path());
        QVERIFY(form->Seriall->PortOpen());
        form->quickNotice = true;
        UiWatch watch;
        BoxCloser boxes;

        const std::map<QString, Action> handlers = {{"START", &TForm1::ButtonStartClick},
                                                    {"program details", &TForm1::Button2Click},
                                                    {"layout details", &TForm1::Button3Click},
                                                    {"detailed results", &TForm1::BtnWYNClick}};
        (form.get()->*handlers.at(action))();

        if (expected > 0) {
            QVERIFY(ServeUntil([&] { return !form->applied.empty(); }));
        } else if (expected < 0) {
            QVERIFY(ServeUntil([&] { return form->unavailable > 0; }));
        }
        // Whatever else was coming has come: a reply, its pieces, garbage, a hang-up.
        Serve(700);
        QCOMPARE(form->applied.size(), std::size_t(expected > 0 ? 1 : 0));
        if (expected > 0)
            QCOMPARE(int(p::KindOf(form->applied[0])), expected);
        QCOMPARE(form->unavailable, expected < 0 ? 1 : 0);
        if (expected < 0)
            QVERIFY(!form->BtnWYN->isEnabled());
        QCOMPARE(Waiting(*form), expected <= 0);

        // The examiner gives up waiting; the reader ends at once.
        form->BitBtnAnulujOczekiwanieClick();
        QVERIFY(!Waiting(*form));
        QVERIFY(ServeUntil([&] { return !form->Reader || form->Reader->Finished(); }, 2000));
        // The actions that await nothing, on whatever the line is now. A device that hung up
        // for good is known to be away: the parameters would go nowhere, and one box says so;
        // NOWY works as ever.
        form->ButtonPrzeslijClick();
        form->NOWYClick();
        Serve(100);
        QCOMPARE(form->applied.size(), std::size_t(expected > 0 ? 1 : 0));
        QCOMPARE(boxes.names,
                 fault == "hangup" ? QStringList{QStringLiteral("LineRefusal")} : QStringList{});
        QVERIFY2(watch.LongestGapMs() < kLongestUiGapMs,
                 qPrintable(QString::number(watch.LongestGapMs()) + " ms"));

        WriteCounter writes(home.Path(), "opcje.opt");
        form.reset();
        QCOMPARE(writes.Count(), 1);
        QCOMPARE(ReadFile(home.Path() / "opcje.opt"), std::string("COM1\r\n"));
    }

    // The device hangs up halfway through the summary and comes back on the same name. The
    // window waits (no crash, no reply); the examiner cancels, picks COM1 from the port menu
    // and runs the examination again, and everything that follows works.
    void deviceVanishesMidExaminationAndComesBack() {
        TempDir home;
        Sim sim(home.Path(), {"--speed", "20", "--fault", "hangup", "--return-after", "300"});
        QVERIFY(sim.Ready());
        auto form = Window(home.Path());
        UiWatch watch;
        BoxCloser boxes;

        form->ButtonStartClick();  // program 1 lasts 40 s: 2 s here
        QVERIFY(ServeUntil([&] { return sim.Process().SaidOnStderr("hanging up"); }, 20000));
        QVERIFY(ServeUntil([&] { return sim.Process().SaidOnStderr("back as"); }));
        // The line comes back by itself before the examiner does anything.
        QVERIFY(ServeUntil([&] {
            return form->Line()->Current() == tarvolin::session::LineState::State::Connected;
        }));
        Serve(200);
        QVERIFY(form->applied.empty());
        QVERIFY(Waiting(*form));

        form->BitBtnAnulujOczekiwanieClick();
        QAction* com1 = PortItem(*form, QStringLiteral("COM1"));
        QVERIFY(com1 && com1->isEnabled());
        com1->trigger();
        QVERIFY(boxes.names.isEmpty());
        QVERIFY(com1->isChecked() && com1->isEnabled());
        QVERIFY(form->ButtonStart->isEnabled());

        form->quickNotice = true;
        form->NOWYClick();
        form->ButtonStartClick();
        QVERIFY(ServeUntil([&] { return form->applied.size() == 1; }, 20000));
        QCOMPARE(p::KindOf(form->applied[0]), p::ReplyKind::Summary);
        QVERIFY(form->BtnWYN->isEnabled());
        form->BtnWYNClick();
        QVERIFY(ServeUntil([&] { return form->applied.size() == 2; }));
        QCOMPARE(p::KindOf(form->applied[1]), p::ReplyKind::ResultDetails);
        QCOMPARE(SummaryDisagreement(*form), QString());
        Serve(200);
        QCOMPARE(form->applied.size(), std::size_t(2));
        QVERIFY2(watch.LongestGapMs() < kLongestUiGapMs,
                 qPrintable(QString::number(watch.LongestGapMs()) + " ms"));
    }

    // Another process holds COM1 when the window starts: its item is disabled, the actions
    // are disabled, no box is shown at start, and pressing an action anyway says that no port
    // is open and sends nothing anywhere.
    void portHeldByAnotherProcessAtStartUp() {
        TempDir home;
        Sim sim(home.Path(), {"--speed", "0"});
        QVERIFY(sim.Ready());
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const std::string port = (home.Path() / "ports" / "COM1").string();
        const pid_t holder = ::fork();
        if (holder == 0) {
            const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            [[maybe_unused]] const ssize_t n = ::write(ready[1], &held, 1);
            ::pause();
            ::_exit(0);
        }
        char held = 0;
        QCOMPARE(::read(ready[0], &held, 1), ssize_t(1));
        ::close(ready[0]);
        ::close(ready[1]);
        QCOMPARE(held, char(1));

        BoxCloser boxes;
        auto form = Window(home.Path());
        form->quickNotice = true;
        QAction* com1 = PortItem(*form, QStringLiteral("COM1"));
        QVERIFY(com1);
        QVERIFY(!com1->isEnabled() && !com1->isChecked());
        QVERIFY(!form->Seriall->PortOpen());
        QVERIFY(!form->ButtonStart->isEnabled() && !form->NOWY->isEnabled());
        QCOMPARE(form->PanelWYN->pos(), QPoint(128, 0));

        // No port is open: START says so in one box and neither sends nor waits.
        form->ButtonStartClick();
        QVERIFY(!Waiting(*form));
        Serve(300);
        form->BitBtnAnulujOczekiwanieClick();
        QVERIFY(sim.Received().empty());
        QVERIFY(form->applied.empty());
        QCOMPARE(boxes.names, QStringList{QStringLiteral("LineRefusal")});

        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        form.reset();
        // The failed restore forgot the name.
        QCOMPARE(ReadFile(home.Path() / "opcje.opt"), std::string("\r\n"));
    }

    // opcje.opt is outside input. Whatever it holds, and whatever lies at its name, the window
    // starts complete and silent, only a valid COM name is ever opened, and at exit a regular
    // file takes its place without anything being written through a link.
    void hostileSettingsFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("placed");  // "file", "fifo", or "link" to a file beside it
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("buttons");  // the action buttons enabled after start-up
        QByteArray binary;
        for (int i = 0; i < 4096; ++i)
            binary.append(char((i * 37 + 11) % 256));
        QTest::newRow("binary") << binary << "file" << false << false;
        QTest::newRow("1 MB, one line") << QByteArray(1 << 20, 'C') << "file" << false << false;
        QTest::newRow("1 MB after a good line")
            << QByteArray("COM1\r\n") + QByteArray(1 << 20, '\x01') << "file" << true << true;
        QTest::newRow("the device's own path") << QByteArray("@device") << "file" << false << false;
        QTest::newRow("a relative path")
            << QByteArray("ports/COM1\r\n") << "file" << false << false;
        QTest::newRow("a file beside it") << QByteArray("victim\r\n") << "file" << false << false;
        QTest::newRow("blank inside") << QByteArray("COM 1\r\n") << "file" << false << false;
        QTest::newRow("blank before") << QByteArray(" COM1\r\n") << "file" << false << false;
        QTest::newRow("blank after") << QByteArray("COM1 \r\n") << "file" << false << false;
        QTest::newRow("CR only") << QByteArray("COM1\r") << "file" << true << true;
        QTest::newRow("UTF-16 with BOM") << QByteArray(
                                                "\xFF\xFE"
                                                "C\0O\0M\0"
                                                "1\0\r\0\n\0",
                                                14)
                                         << "file" << false << false;
        // Nothing saved, as on a first run: no port opened, the buttons as laid out.
        QTest::newRow("a FIFO") << QByteArray() << "fifo" << false << true;
        // Read through, but never written through.
        QTest::newRow("a link to a file") << QByteArray() << "link" << false << false;
    }
    void hostileSettingsFile() {
        QFETCH(QByteArray, content);
        QFETCH(QString, placed);
        QFETCH(bool, opens);
        QFETCH(bool, buttons);
        TempDir home;
        Sim sim(home.Path(), {"--speed", "0"});
        QVERIFY(sim.Ready());
        const fs::path device = fs::read_symlink(home.Path() / "ports" / "COM1");
        const fs::path victim = home.Path() / "victim";
        const fs::path settings = home.Path() / "opcje.opt";
        WriteFile(victim, "not a port\n");
        if (content == "@device")
            content = QByteArray::fromStdString(device.string());
        BoxCloser boxes;
        if (placed == "fifo")
            QCOMPARE(::mkfifo(settings.c_str(), 0600), 0);
        else if (placed == "link")
            fs::create_symlink(victim, settings);
        else
            WriteFile(settings, content.toStdString());

        // Should the start wait on a FIFO, a writer that comes and goes lets it go on, and
        // the test fails instead of hanging.
        std::atomic<bool> built{false};
        std::atomic<bool> released{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 500 && !built; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (built || placed != "fifo")
                return;
            const int fd = ::open(settings.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            released = fd >= 0;
            if (fd >= 0)
                ::close(fd);
        });
        auto form = std::make_unique<RecordingForm>(home.Path());
        built = true;
        watchdog.join();
        QVERIFY2(!released, "the start waited for a writer of opcje.opt");
        form->show();
        QCoreApplication::processEvents();

        QCOMPARE(form->Seriall->PortOpen(), opens);
        QCOMPARE(form->ButtonStart->isEnabled(), buttons);
        QVERIFY(PortItem(*form, QStringLiteral("COM1")));
        QCOMPARE(form->PanelWYN->pos(), QPoint(128, 0));
        QCOMPARE(form->PanelWYK->pos(), QPoint(128, 0));
        QCOMPARE(form->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).last(),
                 form->PanelSTER);
        QVERIFY(form->isVisible());
        QVERIFY(boxes.names.isEmpty());
        // Nothing but the valid port is held open by this process.
        int deviceHandles = 0;
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const fs::path target = fs::read_symlink(fd.path(), error);
            QVERIFY2(target != victim, "the file beside opcje.opt was opened");
            deviceHandles += target == device ? 1 : 0;
        }
        QCOMPARE(deviceHandles, opens ? 1 : 0);
        form.reset();
        QCOMPARE(ReadFile(home.Path() / "victim"), std::string("not a port\n"));
        QVERIFY(fs::is_regular_file(fs::symlink_status(settings)));
        QVERIFY(boxes.names.isEmpty());
    }

    // The settings folder cannot be written at exit: the window asks for the error box once
    // and the exit goes on. (Tests run as root, which ignores folder permissions, so the
    // folder is one that cannot exist: a path below a regular file.)
    void settingsCannotBeWrittenAtExit() {
        TempDir base;
        WriteFile(base.Path() / "file", "");
        const fs::path home = base.Path() / "file" / "home";
        BoxCloser boxes;
        auto form = std::make_unique<RecordingForm>(home);
        form->show();
        QCoreApplication::processEvents();
        form.reset();
        QCOMPARE(boxes.names, QStringList{QStringLiteral("SettingsWriteError")});
        QCOMPARE(boxes.captions, QStringList{QStringLiteral("Tarvolin 1.0")});
    }

    // The window closed while a reader polls, during each action's pause, and during the
    // pause of the reply notice. At the close, not when the pause would have ended: the port is
    // free for the next start and opcje.opt is written, once. The action that was waiting ends
    // there: the device receives nothing more, no reader is started, and the program's event
    // loop is left at once.
    void closedInTheMiddle_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("closeAfterMs");
        QTest::addColumn<int>("pauseLeftMs");      // of the action's pause at the close; 0: none
        QTest::addColumn<QByteArray>("received");  // all the device ever receives
        const auto bytes = [](std::initializer_list<p::Byte> list) {
            QByteArray b;
            for (p::Byte x : list)
                b.append(char(x));
            return b;
        };
        QTest::newRow("a reader polls")
            << "silence"
            << "START" << 300 << 0 << bytes({p::kNeutralByte, p::kStartByte});
        QTest::newRow("the program details' pause")
            << "silence"
            << "program details" << 300 << 700
            << bytes({p::kNeutralByte, *p::ProgramDetailsRequestByte(1)});
        QTest::newRow("the layout details' pause")
            << "silence"
            << "layout details" << 1000 << 7000 << bytes({p::kNeutralByte});
        QTest::newRow("the detailed results' pause")
            << "silence"
            << "detailed results" << 300 << 2400 << bytes({p::kResultsDetailsRequestByte});
        QTest::newRow("the reply notice's pause")
            << "none"
            << "START" << 150 << 0 << bytes({p::kNeutralByte, p::kStartByte});
    }
    void closedInTheMiddle() {
        QFETCH(QString, fault);
        QFETCH(QString, action);
        QFETCH(int, closeAfterMs);
        QFETCH(int, pauseLeftMs);
        QFETCH(QByteArray, received);
        TempDir home;
        Sim sim(home.Path(), SimArgs(fault));
        QVERIFY(sim.Ready());
        const std::string device = fs::read_symlink(home.Path() / "ports" / "COM1").string();
        const int threadsBefore = ThreadCount();
        auto form = Window(home.Path());
        UiWatch watch;
        WriteCounter writes(home.Path(), "opcje.opt");

        const std::map<QString, Action> handlers = {{"START", &TForm1::ButtonStartClick},
                                                    {"program details", &TForm1::Button2Click},
                                                    {"layout details", &TForm1::Button3Click},
                                                    {"detailed results", &TForm1::BtnWYNClick}};
        // As the program runs: its event loop ends once the window is closed and the handler
        // it is in has returned.
        QEventLoop program;
        bool closed = false;
        bool portFreeAtClose = false;
        int writesAtClose = -1;
        std::string settingsAtClose;
        QElapsedTimer sinceClose;
        QTimer::singleShot(0, [&] { (form.get()->*handlers.at(action))(); });
        QTimer::singleShot(closeAfterMs, [&] {
            form->close();
            sinceClose.start();
            closed = true;
            portFreeAtClose = testing::PortIsFree(device);
            writesAtClose = writes.Count();
            settingsAtClose = ReadFile(home.Path() / "opcje.opt");
            program.quit();
        });
        QTimer::singleShot(20000, &program, &QEventLoop::quit);
        program.exec();
        const qint64 closeToEnd = sinceClose.elapsed();
        QVERIFY(closed);
        QVERIFY2(portFreeAtClose, "the port was still held after the close");
        QCOMPARE(writesAtClose, 1);
        QCOMPARE(settingsAtClose, std::string("COM1\r\n"));
        if (pauseLeftMs > 0) {
            QVERIFY2(closeToEnd < pauseLeftMs / 2,
                     qPrintable(QString::number(closeToEnd) + " ms from the close to the end"));
        }
        QVERIFY(!form->Reader);
        if (fault == "none")
            QCOMPARE(form->applied.size(), std::size_t(1));
        QVERIFY2(watch.LongestGapMs() < kLongestUiGapMs,
                 qPrintable(QString::number(watch.LongestGapMs()) + " ms"));

        QElapsedTimer clock;
        clock.start();
        form.reset();
        QVERIFY2(clock.elapsed() < 2000, "closing waited for a reader");
        Serve(300);  // time for a byte sent late to reach the device's log
        const std::vector<std::uint8_t> got = sim.Received();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(got.data()), qsizetype(got.size())),
                 received);
        QCOMPARE(writes.Count(), 1);
        QCOMPARE(ReadFile(home.Path() / "opcje.opt"), std::string("COM1\r\n"));
        QVERIFY(ServeUntil([&] { return ThreadCount() <= threadsBefore; }, 5000));
    }
};

}  // namespace tarvolin::hardening

TARVOLIN_WINDOW_TEST_MAIN(tarvolin::hardening::FaultTest)
#include "FaultTest.moc"
