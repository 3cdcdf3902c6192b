// The device link on Windows' serial calls: TSeriall and TReadCom over COM ports that Wine maps
// to pseudo-terminals. COM2 plays the device on COM1's line; COM3's device is gone; COM8 hangs
// up after the first byte it receives (tests/windows/ports.reg).

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "WinePorts.h"
#include "link/ReadCom.h"
#include "link/Seriall_Unit.h"
#include "link/StaleInput.h"
#include "protocol/FrameBuilder.h"
#include "tests/link/LinkDoubles.h"

namespace tarvolin::link {
namespace {

using namespace std::chrono_literals;
using protocol::EncodeReply;
using protocol::Reply;
using Bytes = std::vector<std::uint8_t>;

const Reply kSummary = protocol::SummaryResults{35, 7, 150, 10, 1, 2, 3, 4, 5};

// A folder of its own for opcje.opt, removed afterwards.
class TempHome {
public:
    TempHome() {
        path_ = std::filesystem::temp_directory_path() /
                ("tarvolin-home-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(path_);
    }
    ~TempHome() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& Path() const { return path_; }
    void Save(const std::string& content) const {
        std::ofstream(path_ / "opcje.opt", std::ios::binary) << content;
    }
    std::string Saved() const {
        std::ifstream file(path_ / "opcje.opt", std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

private:
    std::filesystem::path path_;
};

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
}

// The share of one core the process uses while this thread sleeps: a reader that polls
// without waiting in the OS takes a whole core.
double CpuShareWhileIdle(std::chrono::milliseconds span) {
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(span);
    return (ProcessCpuSeconds() - before) / (static_cast<double>(span.count()) / 1000.0);
}

class WindowsLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(line.Open("")) << wintest::kPortsHint;
        // Bytes an earlier test left on the line would start every frame here.
        const platform::PortHandle program = platform::OpenSerialPort({}, "COM1");
        wintest::DeviceLine::Drain(program);
        platform::CloseSerialPort(program);
        link = std::make_unique<TSeriall>();
        link->SetHomeFolder(home.Path());
        link->SetWindow(&window);
    }
    void TearDown() override {
        if (link) {
            link->RequestStop();
            readers.clear();
            link.reset();
        }
    }

    TReadCom& StartReader() {
        readers.push_back(std::make_unique<TReadCom>(*link, ui.Poster(), handler));
        return *readers.back();
    }
    bool FinishesSoon(const TReadCom& reader) {
        for (int round = 0; round < 500 && !reader.Finished(); ++round)
            std::this_thread::sleep_for(10ms);
        return reader.Finished();
    }

    wintest::DeviceLine line;  // only the device's end, COM2
    TempHome home;
    testing::RecordingWindow window;
    testing::RecordingHandler handler;
    testing::UiQueue ui;
    std::unique_ptr<TSeriall> link;
    std::vector<std::unique_ptr<TReadCom>> readers;
};

TEST_F(WindowsLinkTest, OpenPortSetsNinetySixHundredEightNOneOnTheLine) {
    // Start the line elsewhere; the settings outlive a handle, so a later open reads the
    // link's values back.
    {
        wintest::DeviceLine other;
        ASSERT_TRUE(other.Open("COM1"));
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        ASSERT_TRUE(GetCommState(reinterpret_cast<HANDLE>(other.program), &dcb));
        dcb.BaudRate = CBR_19200;
        dcb.ByteSize = 7;
        dcb.Parity = ODDPARITY;
        dcb.StopBits = TWOSTOPBITS;
        ASSERT_TRUE(SetCommState(reinterpret_cast<HANDLE>(other.program), &dcb));
        platform::CloseSerialPort(other.program);
        other.program = platform::kInvalidPort;
    }
    ASSERT_TRUE(link->OpenPort("COM1", true));
    EXPECT_TRUE(link->PortOpen());
    EXPECT_TRUE(window.buttonsEnabled);
    EXPECT_TRUE(window.errorBoxes.empty());
    EXPECT_FALSE(link->OpenPort("COM99", false));  // closes COM1 first

    const platform::PortHandle again = platform::OpenSerialPort({}, "COM1");
    ASSERT_NE(again, platform::kInvalidPort);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(reinterpret_cast<HANDLE>(again), &dcb));
    EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(CBR_9600));
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    platform::CloseSerialPort(again);
}

TEST_F(WindowsLinkTest, SendByteReachesTheDeviceOneByteAtATime) {
    ASSERT_TRUE(link->OpenPort("COM1", false));
    for (std::uint8_t byte : {0x85, 0xA3, 0x00, 0x11, 0x13})
        EXPECT_TRUE(link->SendByte(byte));
    EXPECT_EQ(line.DeviceReads(5), (Bytes{0x85, 0xA3, 0x00, 0x11, 0x13}));
}

TEST_F(WindowsLinkTest, AMissingPortShowsOneBoxAndKeepsTheName) {
    for (const bool showError : {false, true}) {
        SCOPED_TRACE(showError);
        window = {};
        EXPECT_FALSE(link->OpenPort("COM99", showError));
        EXPECT_EQ(window.errorBoxes.size(), showError ? 1u : 0u);
        if (showError) {
            EXPECT_EQ(window.errorBoxes[0].first, "Błąd otawric portu COM");
            EXPECT_EQ(window.errorBoxes[0].second,
                      "Błąd otwarcia portu: COM99\n\rPort może być nieprawidłowo zainstalowany "
                      "lub\n\rjest on używany w innym procesie");
        }
        EXPECT_FALSE(window.buttonsEnabled);
        EXPECT_FALSE(link->PortOpen());
        EXPECT_EQ(link->PortName(), "COM99");
    }
}

TEST_F(WindowsLinkTest, APortWhoseSettingsCannotBeReadStillCountsAsOpen) {
    if (!wintest::UnderWine())
        GTEST_SKIP() << "only Wine opens a port whose device is gone";
    EXPECT_TRUE(link->OpenPort("COM3", true));
    EXPECT_TRUE(window.errorBoxes.empty());
    EXPECT_TRUE(window.buttonsEnabled);
}

// Each reply is split in every listed way, the pieces sent while the reader polls.
TEST_F(WindowsLinkTest, AReplyInChunksIsAcceptedOnlyAfterItsLastChunk) {
    ASSERT_TRUE(link->OpenPort("COM1", false));
    const Bytes wire = EncodeReply(kSummary);
    const std::vector<std::vector<std::size_t>> splits = {
        {}, {1}, {5}, {wire.size() - 1}, {2, 4, 6, 8}, {3, wire.size() / 2, wire.size() - 2}};
    for (const auto& cuts : splits) {
        SCOPED_TRACE(::testing::Message()
                     << cuts.size() << " cuts, first at " << (cuts.empty() ? 0 : cuts[0]));
        link->ResetFrame();
        StartReader();
        std::size_t from = 0;
        for (std::size_t cut : cuts) {
            line.DeviceSends(Bytes(wire.begin() + from, wire.begin() + cut));
            from = cut;
            std::this_thread::sleep_for(30ms);  // longer than a wait's round
            EXPECT_EQ(ui.Pending(), 0u) << "accepted before the last chunk";
        }
        line.DeviceSends(Bytes(wire.begin() + from, wire.end()));
        ASSERT_TRUE(ui.WaitPosted());
        EXPECT_EQ(ui.Drain(), 1);
        EXPECT_TRUE(FinishesSoon(*readers.back()));
        readers.clear();
        ASSERT_EQ(handler.replies.size(), 1u);
        EXPECT_EQ(handler.replies[0], kSummary);
        handler.replies.clear();
    }
}

TEST_F(WindowsLinkTest, AReplyQueuedBeforeTheReaderStartsIsRead) {
    ASSERT_TRUE(link->OpenPort("COM1", false));
    link->ResetFrame();
    line.DeviceSends(EncodeReply(kSummary));
    std::this_thread::sleep_for(50ms);
    StartReader();
    ASSERT_TRUE(ui.WaitPosted());
    ui.Drain();
    ASSERT_EQ(handler.replies.size(), 1u);
    EXPECT_EQ(handler.replies[0], kSummary);
}

// START drops the late reply of an earlier wait, also one still on its way, and then takes
// its own.
TEST_F(WindowsLinkTest, StartDropsALateReplyAndTakesItsOwn) {
    ASSERT_TRUE(link->OpenPort("COM1", false));
    const Reply late = protocol::SummaryResults{99, 1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes wire = EncodeReply(late);
    line.DeviceSends(Bytes(wire.begin(), wire.begin() + 6));
    std::thread device([&] {
        for (std::size_t i = 6; i < wire.size(); ++i) {
            std::this_thread::sleep_for(2ms);
            line.DeviceSends({wire[i]});
        }
    });
    line.AwaitQueued(6);
    StaleInputDiscard discard;
    while (!discard.Step(*link))
        std::this_thread::sleep_for(1ms);
    device.join();
    EXPECT_EQ(discard.Bytes(), wire);

    link->ResetFrame();
    StartReader();
    line.DeviceSends(EncodeReply(kSummary));
    ASSERT_TRUE(ui.WaitPosted());
    ui.Drain();
    EXPECT_EQ(handler.replies, std::vector<Reply>{kSummary});
}

TEST_F(WindowsLinkTest, AStopWithAnEmptyQueueEndsTheReaderWithoutAReply) {
    ASSERT_TRUE(link->OpenPort("COM1", false));
    link->ResetFrame();
    TReadCom& reader = StartReader();
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(reader.Finished());
    EXPECT_LT(CpuShareWhileIdle(300ms), 0.3) << "a silent line";
    link->RequestStop();
    EXPECT_TRUE(FinishesSoon(reader));
    EXPECT_EQ(ui.Pending(), 0u);
}

TEST_F(WindowsLinkTest, WritesGoOutWhileAReaderWaits) {
    ASSERT_TRUE(link->OpenPort("COM1", false));
    link->ResetFrame();
    StartReader();
    std::this_thread::sleep_for(50ms);
    for (std::uint8_t byte : {0x00, 0x02, 0xE1})
        link->SendByte(byte);
    EXPECT_EQ(line.DeviceReads(3), (Bytes{0x00, 0x02, 0xE1}));
    // The device answers; the waiting reader takes it.
    line.DeviceSends(EncodeReply(kSummary));
    ASSERT_TRUE(ui.WaitPosted());
    ui.Drain();
    EXPECT_EQ(handler.replies.size(), 1u);
}

TEST_F(WindowsLinkTest, AVanishedLineCountsAsEmptyWithoutSpinning) {
    ASSERT_TRUE(link->OpenPort("COM8", false)) << wintest::kPortsHint;
    link->ResetFrame();
    TReadCom& reader = StartReader();
    link->SendByte(0x01);  // the device hangs up on it
    std::this_thread::sleep_for(500ms);
    EXPECT_LT(CpuShareWhileIdle(500ms), 0.3) << "a hung-up line";
    EXPECT_FALSE(reader.Finished());
    link->SendByte(0x02);  // silent on a vanished line
    link->RequestStop();
    EXPECT_TRUE(FinishesSoon(reader));
    EXPECT_EQ(ui.Pending(), 0u);
}

// COM4's device answers the first byte it gets and hangs up, then comes back a second later
// under the same name, as an adapter pulled and plugged in: the link notices, waits without
// spinning and opens \\.\COM4 again by itself.
TEST_F(WindowsLinkTest, AVanishedDeviceIsOpenedAgainOnceItComesBack) {
    const auto within = [](std::chrono::milliseconds limit, const auto& condition) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    };
    ASSERT_TRUE(link->OpenPort("COM4", false)) << wintest::kPortsHint;
    link->SendByte(0x01);
    ASSERT_TRUE(within(5s, [&] { return link->Line() == LineStatus::Lost; }));
    EXPECT_LT(CpuShareWhileIdle(300ms), 0.3) << "waiting for the device";
    ASSERT_TRUE(within(10s, [&] { return link->Line() == LineStatus::Open; }));
    EXPECT_EQ(link->PortName(), "COM4");
    Bytes answered;
    ASSERT_TRUE(within(5s, [&] {
        answered.clear();
        link->SendByte(0x02);
        std::this_thread::sleep_for(100ms);
        link->DropQueuedInput(answered);
        return std::find(answered.begin(), answered.end(), 0x02) != answered.end();
    })) << "the device that came back answers";
    EXPECT_TRUE(window.errorBoxes.empty());
}

TEST_F(WindowsLinkTest, TheReaderFollowsAPortPickedWhileItWaits) {
    ASSERT_FALSE(link->OpenPort("COM99", false));
    link->ResetFrame();
    StartReader();
    EXPECT_LT(CpuShareWhileIdle(300ms), 0.3) << "no port under the reader";
    ASSERT_TRUE(link->OpenPort("COM1", true));
    line.DeviceSends(EncodeReply(kSummary));
    ASSERT_TRUE(ui.WaitPosted());
    ui.Drain();
    EXPECT_EQ(handler.replies.size(), 1u);
}

// The spooler's list (ports.reg: COM1:, COM2:, COM3:, LPT1:, FILE:) drives the port menu.
TEST_F(WindowsLinkTest, InitPortsBuildsTheMenuFromTheSpoolerList) {
    home.Save("COM2\r\n");
    EXPECT_TRUE(link->InitPorts());
    ASSERT_EQ(window.items.size(), 3u);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(window.items[k - 1].caption, "COM" + std::to_string(k));
        EXPECT_EQ(window.items[k - 1].tag, k);
        EXPECT_EQ(window.items[k - 1].checked, k == 2);
    }
    EXPECT_TRUE(window.items[0].enabled);
    EXPECT_TRUE(window.items[1].enabled);
    // Wine opens COM3 although its device is gone; Windows refuses and the probe disables it.
    EXPECT_EQ(window.items[2].enabled, wintest::UnderWine());
    EXPECT_TRUE(link->PortOpen());
    EXPECT_EQ(link->PortName(), "COM2");
    EXPECT_TRUE(window.buttonsEnabled);

    link.reset();  // writes the choice back
    EXPECT_EQ(home.Saved(), "COM2\r\n");
}

TEST_F(WindowsLinkTest, InitPortsWithoutSettingsOpensNothing) {
    EXPECT_TRUE(link->InitPorts());
    EXPECT_EQ(window.items.size(), 3u);
    EXPECT_FALSE(link->PortOpen());
    EXPECT_EQ(link->PortName(), "COM1");
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(WindowsLinkTest, ASavedPortThatIsNotThereIsForgotten) {
    home.Save("COM99\r\n");
    link->InitPorts();
    EXPECT_FALSE(link->PortOpen());
    EXPECT_EQ(link->PortName(), "COM99");  // no menu position: kept for the next start
    EXPECT_FALSE(window.buttonsEnabled);
    EXPECT_TRUE(window.errorBoxes.empty());
}

}  // namespace
}  // namespace tarvolin::link
