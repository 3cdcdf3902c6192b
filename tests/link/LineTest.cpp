// The line comes back: a device that vanishes is noticed, waited for without spinning and
// opened again by itself with the same line settings; a wait in progress goes on across the
// gap and never glues bytes from before it to bytes after it. Real pseudo-terminals that
// start as the kernel makes them, so only the link's own setup makes them raw.

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include "link/ReadCom.h"
#include "link/Seriall_Unit.h"
#include "protocol/FrameBuilder.h"
#include "tests/link/LinkDoubles.h"
#include "tests/platform/PseudoTerminal.h"

namespace tarvolin::link {
namespace {

using namespace std::chrono_literals;
using protocol::EncodeReply;
using testing::Bytes;
using testing::PortIsFree;
using testing::PseudoTerminal;
using testing::StartMode;
using Clock = std::chrono::steady_clock;

const protocol::Reply kSummary = protocol::SummaryResults{35, 7, 150, 10, 1, 2, 3, 4, 5};

template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds patience = 10s) {
    const auto deadline = Clock::now() + patience;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What the listener was told, in order.
class LineLog {
public:
    LineListener Listener() {
        return [this](LineStatus status, const std::string& port) {
            std::lock_guard lock(mutex_);
            events_.emplace_back(status, port);
        };
    }
    std::vector<std::pair<LineStatus, std::string>> Events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<LineStatus, std::string>> events_;
};

// The settings that decide how bytes pass, as the program's side of a terminal has them.
struct LineFlags {
    tcflag_t iflag, oflag, cflag, lflag;
    speed_t speed;
    bool operator==(const LineFlags&) const = default;
};
LineFlags FlagsOf(const PseudoTerminal& pty) {
    const termios tio = pty.SlaveSettings();
    return {tio.c_iflag, tio.c_oflag, tio.c_cflag, tio.c_lflag, ::cfgetispeed(&tio)};
}

class LineTest : public ::testing::Test {
protected:
    void SetUp() override {
        link = std::make_unique<TSeriall>();
        link->SetHomeFolder(home.Path());
        link->SetWindow(&window);
        link->SetLineListener(log.Listener());
    }
    void TearDown() override {
        link->RequestStop();
        reader.reset();
    }
    const PseudoTerminal& Plug(const std::string& name) {
        ptys.push_back(std::make_unique<PseudoTerminal>(StartMode::Cooked));
        home.MapPort(name, ptys.back()->Path());
        return *ptys.back();
    }
    void StartReader() { reader = std::make_unique<TReadCom>(*link, ui.Poster(), handler); }
    bool LineIs(LineStatus status) {
        return Eventually([&] { return link->Line() == status; });
    }

    testing::TempHome home;
    testing::RecordingWindow window;
    testing::RecordingHandler handler;
    testing::UiQueue ui;
    LineLog log;
    std::vector<std::unique_ptr<PseudoTerminal>> ptys;
    std::unique_ptr<TSeriall> link;
    std::unique_ptr<TReadCom> reader;
};

struct Gap {
    const char* name;
    bool readerWaits;         // a request's wait is in progress across the gap
    std::size_t bytesBefore;  // how much of a reply came before the device vanished
};

void PrintTo(const Gap& gap, std::ostream* out) {
    *out << gap.name;
}

class LineComesBack : public LineTest, public ::testing::WithParamInterface<Gap> {};

TEST_P(LineComesBack, SameSettingsAndTheWaitTakesTheReplyAfterTheGapOnce) {
    const Gap gap = GetParam();
    PseudoTerminal& first = const_cast<PseudoTerminal&>(Plug("COM1"));
    ASSERT_TRUE(link->OpenPort("COM1", true));
    const LineFlags settings = FlagsOf(first);
    ASSERT_FALSE(settings.lflag & ICANON) << "the link makes the line raw";
    if (gap.readerWaits) {
        link->ResetFrame();
        StartReader();
    }
    const Bytes wire = EncodeReply(kSummary);
    if (gap.bytesBefore > 0) {
        first.Send(Bytes(wire.begin(), wire.begin() + static_cast<long>(gap.bytesBefore)));
        if (gap.readerWaits) {
            ASSERT_TRUE(first.WaitQueued(0)) << "the reader took the head of the reply";
        }
    }

    first.HangUp();
    ASSERT_TRUE(LineIs(LineStatus::Lost));
    EXPECT_FALSE(link->PortOpen());
    EXPECT_TRUE(link->SendByte(0x00)) << "a byte sent into the gap is silently lost";

    const PseudoTerminal& back = Plug("COM1");
    ASSERT_TRUE(LineIs(LineStatus::Open));
    EXPECT_EQ(FlagsOf(back), settings) << "the line as it was before the gap";
    EXPECT_EQ(link->PortName(), "COM1");
    EXPECT_TRUE(window.errorBoxes.empty()) << "no box for a device that comes back";
    EXPECT_EQ(window.calls, std::vector<std::string>{"buttons on"}) << "buttons left alone";

    if (!gap.readerWaits) {
        link->ResetFrame();
        StartReader();
    }
    back.Send(wire);
    ASSERT_TRUE(ui.WaitPosted());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ui.Drain(), 1);
    ASSERT_EQ(handler.replies.size(), 1u);
    EXPECT_EQ(handler.replies[0], kSummary);
    EXPECT_EQ(handler.frames[0], wire);

    using E = std::pair<LineStatus, std::string>;
    EXPECT_EQ(log.Events(), (std::vector<E>{{LineStatus::Open, "COM1"},
                                            {LineStatus::Lost, "COM1"},
                                            {LineStatus::Open, "COM1"}}));
}

INSTANTIATE_TEST_SUITE_P(Gaps, LineComesBack,
                         ::testing::Values(Gap{"idle", false, 0}, Gap{"waiting", true, 0},
                                           Gap{"waitingMidFrame", true, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// No ports/ entries: the port is the first USB adapter found. While it is away another adapter
// takes its number; it comes back as ttyUSB1, and the link follows it by its stable name.
TEST_F(LineTest, TheSameAdapterIsFoundAgainUnderAnotherDeviceNumber) {
    const platform::DeviceFolders machine{home.Path() / "dev", home.Path() / "dev" / "by-id"};
    std::filesystem::create_directories(machine.stableNames);
    std::filesystem::remove(home.Ports());
    const auto plug = [&](int number, const PseudoTerminal& pty, const std::string& stable) {
        const std::string node = "ttyUSB" + std::to_string(number);
        std::filesystem::remove(machine.devices / node);
        std::filesystem::create_symlink(pty.Path(), machine.devices / node);
        std::filesystem::remove(machine.stableNames / stable);
        std::filesystem::create_symlink("../" + node, machine.stableNames / stable);
    };
    link->SetDeviceFolders(machine);
    auto adapter = std::make_unique<PseudoTerminal>(StartMode::Cooked);
    plug(0, *adapter, "usb-Acme_A1-if00-port0");
    ASSERT_TRUE(link->OpenPort("COM1", false));
    const LineFlags settings = FlagsOf(*adapter);

    // Pulled: its node and its stable name go with it.
    adapter->HangUp();
    std::filesystem::remove(machine.devices / "ttyUSB0");
    std::filesystem::remove(machine.stableNames / "usb-Acme_A1-if00-port0");
    ASSERT_TRUE(LineIs(LineStatus::Lost));
    PseudoTerminal other(StartMode::Cooked);
    plug(0, other, "usb-Other_Z9-if00-port0");
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(link->Line(), LineStatus::Lost) << "another adapter under the old number";
    PseudoTerminal back(StartMode::Cooked);
    plug(1, back, "usb-Acme_A1-if00-port0");
    ASSERT_TRUE(LineIs(LineStatus::Open));
    EXPECT_EQ(FlagsOf(back), settings);
    EXPECT_TRUE(link->SendByte(0x02));
    EXPECT_EQ(back.Receive(1), Bytes{0x02});
    EXPECT_EQ(FlagsOf(other).lflag & ICANON, static_cast<tcflag_t>(ICANON)) << "left alone";
}

// A port named in ports/ is looked for only there. While its entry is away (replaced by hand,
// say) the ports folder is empty, and numbering the machine's devices would give COM1 to
// whatever adapter is plugged in.
TEST_F(LineTest, APortNamedInThePortsFolderIsNotTakenForANumberedDevice) {
    const platform::DeviceFolders machine{home.Path() / "dev", home.Path() / "dev" / "by-id"};
    std::filesystem::create_directories(machine.stableNames);
    link->SetDeviceFolders(machine);
    PseudoTerminal stranger(StartMode::Cooked);
    std::filesystem::create_symlink(stranger.Path(), machine.devices / "ttyUSB0");
    PseudoTerminal& first = const_cast<PseudoTerminal&>(Plug("COM1"));
    ASSERT_TRUE(link->OpenPort("COM1", false));

    first.HangUp();
    std::filesystem::remove(home.Ports() / "COM1");
    ASSERT_TRUE(LineIs(LineStatus::Lost));
    std::this_thread::sleep_for(600ms);  // more than two turns of the watch
    EXPECT_EQ(link->Line(), LineStatus::Lost);
    EXPECT_TRUE(PortIsFree(stranger.Path())) << "the numbered adapter is left alone";

    const PseudoTerminal& back = Plug("COM1");
    ASSERT_TRUE(LineIs(LineStatus::Open));
    EXPECT_TRUE(link->SendByte(0x02));
    EXPECT_EQ(back.Receive(1), Bytes{0x02});
}

TEST_F(LineTest, APortPickedWhileAbsentSaysSoAndOpensOnceItComes) {
    EXPECT_FALSE(link->OpenPort("COM2", true));
    ASSERT_EQ(window.errorBoxes.size(), 1u) << "the examiner is told once, as before";
    EXPECT_EQ(link->Line(), LineStatus::Absent);
    const PseudoTerminal& arrived = Plug("COM2");
    ASSERT_TRUE(LineIs(LineStatus::Open));
    EXPECT_FALSE(FlagsOf(arrived).lflag & ICANON) << "set up as any opened port";
    EXPECT_EQ(FlagsOf(arrived).speed, static_cast<speed_t>(B9600));
    EXPECT_TRUE(link->SendByte(0xC0));
    EXPECT_EQ(arrived.Receive(1), Bytes{0xC0});
    EXPECT_EQ(window.errorBoxes.size(), 1u);
}

TEST_F(LineTest, APortChosenDuringTheGapIsNotReplacedByTheOneThatComesBack) {
    PseudoTerminal& first = const_cast<PseudoTerminal&>(Plug("COM1"));
    const PseudoTerminal& second = Plug("COM2");
    ASSERT_TRUE(link->OpenPort("COM1", false));
    first.HangUp();
    ASSERT_TRUE(LineIs(LineStatus::Lost));
    ASSERT_TRUE(link->OpenPort("COM2", false));
    const PseudoTerminal& back = Plug("COM1");
    std::this_thread::sleep_for(600ms);  // more than two turns of the watch
    EXPECT_EQ(link->Line(), LineStatus::Open);
    EXPECT_EQ(link->PortName(), "COM2");
    EXPECT_TRUE(link->SendByte(0x02));
    EXPECT_EQ(second.Receive(1), Bytes{0x02});
    EXPECT_TRUE(back.Receive(1, 100ms).empty());
    EXPECT_TRUE(PortIsFree(back.Path())) << "the returning port is not held";
}

TEST_F(LineTest, PulledForGoodTheWaitNeitherSpinsNorHoldsUpTheEnd) {
    PseudoTerminal& first = const_cast<PseudoTerminal&>(Plug("COM1"));
    ASSERT_TRUE(link->OpenPort("COM1", false));
    StartReader();
    first.HangUp();
    ASSERT_TRUE(LineIs(LineStatus::Lost));
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(1s);
    // Loose on purpose: this catches a spinning loop, not a slow machine (the benchmark
    // measures the real figure).
    EXPECT_LT(ProcessCpuSeconds() - before, 0.3);
    EXPECT_FALSE(reader->Finished()) << "the wait goes on";
    link->RequestStop();
    reader.reset();
    link->Shutdown();
    EXPECT_EQ(link->Line(), LineStatus::Lost);
    EXPECT_FALSE(link->OpenPort("COM1", false)) << "nothing opens after the end";
}

TEST_F(LineTest, ASavedPortMissingAtStartIsNoPortAndNotWaitedFor) {
    std::ofstream(home.Path() / "opcje.opt", std::ios::binary) << "COM5\r\n";
    Plug("COM1");
    link->InitPorts();
    EXPECT_EQ(link->Line(), LineStatus::NoPort);
    ASSERT_FALSE(log.Events().empty());
    EXPECT_EQ(log.Events().back().first, LineStatus::NoPort);
    Plug("COM5");
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(link->PortOpen()) << "a port nobody chose this time is not taken";
}

TEST_F(LineTest, NamesThatCanNeverOpenAreNoPort) {
    for (const char* name : {"", "COM0", "../COM1", "COM1 "}) {
        EXPECT_FALSE(link->OpenPort(name, false));
        EXPECT_EQ(link->Line(), LineStatus::NoPort) << name;
    }
}

}  // namespace
}  // namespace tarvolin::link
