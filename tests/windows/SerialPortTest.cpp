// The Windows half of the OS layer on real lines: COM1 and COM2 are the two ends of one
// pseudo-terminal pair, COM3 is mapped to a device that is gone, COM9 hangs up after the first byte
// it receives (tests/windows/ports.reg, started by tests/windows/ports).

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "WinePorts.h"
#include "platform/HomeFolder.h"
#include "platform/SerialPort.h"

namespace tarvolin::platform {
namespace {

using namespace std::chrono_literals;
using wintest::DeviceLine;

TEST(WindowsPortOpen, AbsentOrMalformedNamesNeverOpen) {
    // "COM1 " and the device-namespace forms would reach COM1 if they got to CreateFileA.
    for (const char* name : {"COM99", "COM1 ", " COM1", "\\\\.\\COM1", "com1", "COM01", "COM0", "",
                             "C:\\windows\\win.ini", "NUL", "COM1:"}) {
        SCOPED_TRACE(name);
        const PortHandle port = OpenSerialPort({}, name);
        EXPECT_EQ(port, kInvalidPort);
        CloseSerialPort(port);
    }
}

TEST(WindowsPortOpen, InvalidHandleIsRefusedEverywhere) {
    LineSettings settings;
    std::uint8_t byte = 0;
    Wakeup wake;
    EXPECT_FALSE(ReadLineSettings(kInvalidPort, settings));
    EXPECT_FALSE(WriteLineSettings(kInvalidPort, settings));
    EXPECT_EQ(QueuedInputBytes(kInvalidPort), 0u);
    EXPECT_EQ(ReadQueuedBytes(kInvalidPort, &byte, 1), 0u);
    EXPECT_FALSE(WriteOneByte(kInvalidPort, 0x41));
    EXPECT_EQ(WaitForInput(kInvalidPort, wake, 1s), WaitResult::LineDown);
    CloseSerialPort(kInvalidPort);
}

TEST(WindowsPortOpen, SecondOpenOfAPortInUseFails) {
    if (wintest::UnderWine()) {
        // Wine hands out a second handle to a serial device in use; Windows refuses it. The
        // link treats a refused open like an absent port, covered by the tests of COM3.
        GTEST_SKIP() << "Wine does not refuse a second open of a port in use";
    }
    const PortHandle first = OpenSerialPort({}, "COM1");
    ASSERT_NE(first, kInvalidPort);
    EXPECT_EQ(OpenSerialPort({}, "COM1"), kInvalidPort);
    CloseSerialPort(first);
}

TEST(WindowsPortSettings, OpenSetsNinetySixHundredEightNOneAndKeepsTheRest) {
    const PortHandle port = OpenSerialPort({}, "COM1");
    ASSERT_NE(port, kInvalidPort);
    LineSettings settings;
    ASSERT_TRUE(ReadLineSettings(port, settings));
    DCB before{};
    std::memcpy(&before, settings.storage.data(), sizeof before);
    // Start from something else, so the read-back shows our write and not a default.
    before.BaudRate = CBR_19200;
    before.ByteSize = 7;
    before.Parity = EVENPARITY;
    before.StopBits = TWOSTOPBITS;
    ASSERT_TRUE(SetCommState(reinterpret_cast<HANDLE>(port), &before));
    ASSERT_TRUE(ReadLineSettings(port, settings));
    std::memcpy(&before, settings.storage.data(), sizeof before);

    SetLineFormat(settings);
    ASSERT_TRUE(WriteLineSettings(port, settings));

    DCB after{};
    after.DCBlength = sizeof after;
    ASSERT_TRUE(GetCommState(reinterpret_cast<HANDLE>(port), &after));
    EXPECT_EQ(after.BaudRate, static_cast<DWORD>(CBR_9600));
    EXPECT_EQ(after.ByteSize, 8);
    EXPECT_EQ(after.Parity, NOPARITY);
    EXPECT_EQ(after.StopBits, ONESTOPBIT);
    EXPECT_EQ(after.fOutxCtsFlow, before.fOutxCtsFlow);
    EXPECT_EQ(after.fRtsControl, before.fRtsControl);
    EXPECT_EQ(after.fOutX, before.fOutX);
    EXPECT_EQ(after.fInX, before.fInX);
    EXPECT_EQ(after.XonChar, before.XonChar);
    EXPECT_EQ(after.XoffChar, before.XoffChar);
    CloseSerialPort(port);
}

TEST(WindowsPortSettings, APortWhoseDeviceIsGoneHasNoSettingsAndNoInput) {
    // Wine opens a mapping whose device node is gone; Windows refuses the open. Either way
    // nothing can be read from it and nothing waits on it.
    const PortHandle port = OpenSerialPort({}, "COM3");
    if (!wintest::UnderWine()) {
        EXPECT_EQ(port, kInvalidPort);
    }
    if (port == kInvalidPort)
        return;
    LineSettings settings;
    settings.storage[0] = 0x5A;
    EXPECT_FALSE(ReadLineSettings(port, settings));
    EXPECT_EQ(settings.storage[0], 0x5A) << "a failed read leaves the block as it was";
    EXPECT_EQ(QueuedInputBytes(port), 0u);
    Wakeup wake;
    EXPECT_EQ(WaitForInput(port, wake, 1s), WaitResult::LineDown);
    CloseSerialPort(port);
}

TEST(WindowsPortSettings, ANeverReadBlockGetsTheFourValuesOnly) {
    LineSettings settings;  // all zero, as in a link whose first read failed
    SetLineFormat(settings);
    DCB dcb{};
    std::memcpy(&dcb, settings.storage.data(), sizeof dcb);
    EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(CBR_9600));
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
    EXPECT_EQ(dcb.XonChar, 0);
}

class WindowsLine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(line_.Open("COM1")) << wintest::kPortsHint; }
    DeviceLine line_;
};

TEST_F(WindowsLine, EveryByteValueArrivesUntouchedOneByOne) {
    // Flow-control characters, CR, LF and NUL must pass as data on a binary line.
    const std::vector<std::uint8_t> sent{0x00, 0x11, 0x13, 0x0D, 0x0A, 0x7F, 0x80, 0xE1, 0xFF};
    for (std::uint8_t byte : sent)
        ASSERT_TRUE(WriteOneByte(line_.program, byte));
    EXPECT_EQ(line_.DeviceReads(sent.size()), sent);
}

TEST_F(WindowsLine, BytesFromTheDeviceAreCountedAndReadInOrder) {
    line_.DeviceSends({0x01, 0x02, 0x03, 0x04, 0x05});
    std::vector<std::uint8_t> got = line_.ProgramReads(5);
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05}));
    EXPECT_EQ(QueuedInputBytes(line_.program), 0u);
}

// A wait reads ahead one byte on Windows; above the layer that byte must look still queued.
TEST_F(WindowsLine, AWaitEndsOnInputAndConsumesNothing) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> first;  // sent while the program waits
        std::size_t readSize;             // what the program asks to read afterwards
    };
    const Case cases[] = {
        {"one byte", {0xAA}, 1},
        {"one byte, large read", {0xAA}, 2049},
        {"burst, read in one", {0x10, 0x20, 0x30, 0x40}, 2049},
        {"burst, read one at a time", {0x10, 0x20, 0x30}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wakeup wake;
        std::thread device([&] {
            std::this_thread::sleep_for(100ms);
            line_.DeviceSends(c.first);
        });
        const WaitResult result = WaitForInput(line_.program, wake, 10s);
        device.join();
        ASSERT_EQ(result, WaitResult::Input);
        std::vector<std::uint8_t> got;
        for (int round = 0; round < 100 && got.size() < c.first.size(); ++round) {
            const std::size_t queued = QueuedInputBytes(line_.program);
            ASSERT_GT(queued, 0u) << "a byte the wait saw is no longer counted";
            std::vector<std::uint8_t> chunk(std::min(queued, c.readSize));
            chunk.resize(ReadQueuedBytes(line_.program, chunk.data(), chunk.size()));
            got.insert(got.end(), chunk.begin(), chunk.end());
            if (got.size() < c.first.size() && QueuedInputBytes(line_.program) == 0)
                WaitForInput(line_.program, wake, 1s);
        }
        EXPECT_EQ(got, c.first);
    }
}

// What START drops: everything queued, the byte a wait took ahead first, the head kept.
TEST_F(WindowsLine, DiscardDropsWhatIsQueuedAndKeepsItsHead) {
    std::vector<std::uint8_t> sent(300);
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<std::uint8_t>(i * 7);
    line_.DeviceSends(sent);
    line_.AwaitQueued(sent.size());
    Wakeup wake;
    ASSERT_EQ(WaitForInput(line_.program, wake, 10s), WaitResult::Input);  // may read ahead
    std::vector<std::uint8_t> kept(100, 0xEE);
    EXPECT_EQ(DiscardQueuedInput(line_.program, kept.data(), kept.size()), sent.size());
    EXPECT_EQ(kept, std::vector<std::uint8_t>(sent.begin(), sent.begin() + 100));
    EXPECT_EQ(QueuedInputBytes(line_.program), 0u);
    EXPECT_EQ(DiscardQueuedInput(line_.program, nullptr, 0), 0u);
    EXPECT_EQ(DiscardQueuedInput(kInvalidPort, kept.data(), kept.size()), 0u);
    // What comes next is read as usual.
    line_.DeviceSends({0x42});
    EXPECT_EQ(line_.ProgramReads(1), std::vector<std::uint8_t>{0x42});
}

TEST_F(WindowsLine, QueuedInputEndsAWaitAtOnce) {
    line_.DeviceSends({0x42});
    line_.AwaitQueued(1);
    Wakeup wake;
    EXPECT_EQ(WaitForInput(line_.program, wake, 10s), WaitResult::Input);
    EXPECT_EQ(QueuedInputBytes(line_.program), 1u);
}

TEST_F(WindowsLine, AWakeupEndsAWaitOnAQuietLine) {
    Wakeup wake;
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        wake.Signal();
    });
    EXPECT_EQ(WaitForInput(line_.program, wake, 30s), WaitResult::Woken);
    stopper.join();
    EXPECT_TRUE(wake.Signalled());
    EXPECT_EQ(WaitForInput(line_.program, wake, 30s), WaitResult::Woken);  // stays signalled
    wake.Clear();
    EXPECT_FALSE(wake.Signalled());
    EXPECT_EQ(WaitForInput(line_.program, wake, 50ms), WaitResult::TimedOut);
}

TEST_F(WindowsLine, AWriteGoesOutWhileAnotherThreadWaits) {
    // The reader waits without the link's lock; the UI thread's command byte must not sit
    // behind that wait. The wait ends only after the device has seen the byte.
    Wakeup wake;
    std::atomic<bool> waitEnded{false};
    std::thread reader([&] {
        WaitForInput(line_.program, wake, 60s);
        waitEnded = true;
    });
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(WriteOneByte(line_.program, 0x85));
    EXPECT_EQ(line_.DeviceReads(1), std::vector<std::uint8_t>{0x85});
    EXPECT_FALSE(waitEnded.load());
    wake.Signal();
    reader.join();
}

TEST_F(WindowsLine, ClosingUnderAWaitEndsIt) {
    Wakeup wake;
    WaitResult result = WaitResult::Input;
    std::thread reader([&] { result = WaitForInput(line_.program, wake, 60s); });
    std::this_thread::sleep_for(100ms);
    // What the link does when it replaces the port: close, then signal.
    CloseSerialPort(line_.program);
    wake.Signal();
    reader.join();
    EXPECT_TRUE(result == WaitResult::Woken || result == WaitResult::LineDown);
    EXPECT_EQ(QueuedInputBytes(line_.program), 0u);
    line_.program = kInvalidPort;
}

TEST(WindowsVanishedLine, AHungUpLineCountsEmptyAndReportsLineDown) {
    const PortHandle port = OpenSerialPort({}, "COM9");
    ASSERT_NE(port, kInvalidPort) << wintest::kPortsHint;
    ASSERT_TRUE(WriteOneByte(port, 0x01));  // the device hangs up on its first byte

    Wakeup wake;
    WaitResult result = WaitResult::TimedOut;
    for (int round = 0; round < 50 && result != WaitResult::LineDown; ++round)
        result = WaitForInput(port, wake, 200ms);
    EXPECT_EQ(result, WaitResult::LineDown);
    // Stays down: the caller backs off instead of counting again and again.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(WaitForInput(port, wake, 200ms), WaitResult::LineDown);
        EXPECT_EQ(QueuedInputBytes(port), 0u);
        std::uint8_t buffer[16];
        EXPECT_EQ(ReadQueuedBytes(port, buffer, sizeof buffer), 0u);
    }
    WriteOneByte(port, 0x02);  // silent either way
    CloseSerialPort(port);
}

TEST(WindowsPortList, TheSpoolerListComesAsRegistered) {
    // Registered in ports.reg; the order is the spooler's own.
    std::vector<std::string> names = ListPortNames({});
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"COM1:", "COM2:", "COM3:", "FILE:", "LPT1:"}));
}

TEST(WindowsExecutableFolder, HoldsTheRunningProgram) {
    const std::filesystem::path folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::exists(folder / "windows_platform_tests.exe")) << folder;
}

TEST(WindowsHomeFolder, AWritableProgramFolderKeepsItsFiles) {
    // The test runs from the build folder, which is writable: the probe leaves nothing behind.
    const std::filesystem::path folder = ExecutableFolder();
    const auto before = std::distance(std::filesystem::directory_iterator(folder), {});
    EXPECT_TRUE(IsWritableFolder(folder));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), before);
    EXPECT_EQ(ProgramHomeFolder(), folder);
    EXPECT_FALSE(IsWritableFolder(folder / "missing"));
    // The per-user application-data folder is where an installed copy keeps them.
    const std::filesystem::path user = UserConfigFolder();
    ASSERT_FALSE(user.empty());
    EXPECT_EQ(user.filename(), "Tarvolin");
}

}  // namespace
}  // namespace tarvolin::platform
