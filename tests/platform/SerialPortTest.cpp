/*
 * Drives the serial port functions against pseudo-terminals, plain files and devices that are no
 * terminals, mostly through COM links in a temporary home folder. A typical test maps a name,
 * opens the port, plays the device on the master side, then checks what the calls returned and
 * what state the line is in. Bytes sent from the master arrive a moment later, so tests wait on
 * the input queue before they count or read it. Limits such as 60s are there to be beaten: a wait
 * that misses its event shows up as the wrong result. Two of the Reopen tests use private device
 * folders, and a PortIdentity carries what the first open learned to the later one.
 */
#include "platform/SerialPort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "tests/platform/PseudoTerminal.h"

namespace tarvolin::platform {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::PortIsFree;
using testing::PseudoTerminal;
using testing::StartMode;
using testing::TempHome;

// Opens and configures like the link does.
PortHandle OpenConfigured(const TempHome& home, const std::string& name) {
    const PortHandle port = OpenSerialPort(home.Path(), name);
    if (port != kInvalidPort) {
        // The current settings are read first and only then changed, so whatever SetLineFormat
        // does not touch is written back as it came. The test that expects CRTSCTS, HUPCL and
        // VINTR to survive relies on this order.
        LineSettings settings;
        ReadLineSettings(port, settings);
        SetLineFormat(settings);
        WriteLineSettings(port, settings);
    }
    return port;
}

TEST(PortName, OnlyComWithOneToThreeDigitsAndNoLeadingZero) {
    for (const char* name : {"COM1", "COM9", "COM10", "COM255", "COM999"})
        EXPECT_TRUE(IsValidPortName(name)) << name;
    const std::string bulk(10 * 1024, 'A');
    // The NUL case gives its length, 5, so the zero byte is part of the name. Built from the bare
    // literal, the string would end at "COM1" and be valid.
    for (const std::string& name :
         {std::string(), std::string("COM"), std::string("COM0"), std::string("COM01"),
          std::string("COM1 "), std::string(" COM1"), std::string("com1"), std::string("COM1000"),
          std::string("COM1/.."), std::string("../x"), std::string("/dev/ttyS0"),
          std::string("COM-1"), std::string("COMx"), std::string("COM1\r"),
          std::string("COM1\0", 5), std::string("LPT1"), "COM1" + bulk}) {
        // The last name is over 10 KB long, so only its first 20 characters go into a failure
        // message.
        EXPECT_FALSE(IsValidPortName(name)) << name.substr(0, 20);
    }
}

TEST(PortMap, ListsComEntriesOfThePortsFolderByRisingNumber) {
    TempHome home;
    PseudoTerminal pty;
    home.MapPort("COM12", pty.Path());
    home.MapPort("COM3", pty.Path());
    home.MapPort("COM1", pty.Path());
    home.MapPort("COM7", home.Path() / "gone");  // dangling: the device may come back
    for (const char* junk : {"LPT1", "COM01", "com2", "COM", "COM4 "})
        home.MapPort(junk, pty.Path());
    // COM5 is a well-formed name, so only what lies there, a regular file and not a link to a
    // device, can keep it out of the list.
    std::ofstream(home.Ports() / "COM5") << "a plain file is no port";

    // The order is by number, not by text: sorted as strings, COM12 would come before COM3. COM7
    // is listed although its target is missing.
    EXPECT_EQ(ListPortNames(home.Path()),
              (std::vector<std::string>{"COM1", "COM3", "COM7", "COM12"}));
}

TEST(PortMap, WithoutPortsFolderEntriesFallsBackToTheMachinesSerialDevices) {
    TempHome home;
    // TempHome makes an empty ports folder. How many devices the machine has is unknown, so only
    // the numbering is checked: index 0 must be COM1, index 1 COM2 and so on without gaps. An
    // empty list passes too.
    std::vector<std::string> names = ListPortNames(home.Path());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], "COM" + std::to_string(i + 1));
}

TEST(Open, SetsNineSixHundredEightNOneRawAndKeepsTheRest) {
    TempHome home;
    PseudoTerminal pty;
    home.MapPort("COM1", pty.Path());
    // The pty starts raw, so the test first switches on by hand what the program must undo:
    // another speed, two stop bits, CR/LF translation, flow control, echo and line editing.
    // CRTSCTS, HUPCL, IMAXBEL and an unusual VINTR go in as well, because these must survive.
    termios before = pty.SlaveSettings();
    ::cfsetispeed(&before, B38400);
    ::cfsetospeed(&before, B38400);
    before.c_cflag |= CSTOPB | CRTSCTS | HUPCL;
    before.c_iflag |= ICRNL | IXON | IXOFF | INLCR | IMAXBEL;
    before.c_oflag |= OPOST | ONLCR;
    before.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    before.c_cc[VINTR] = 0x07;
    before.c_cc[VMIN] = 5;
    pty.SetSlaveSettings(before);

    const PortHandle port = OpenConfigured(home, "COM1");
    ASSERT_NE(port, kInvalidPort);
    // Both descriptors refer to the same terminal, so the test's own slave descriptor shows what
    // the program wrote through its port.
    const termios after = pty.SlaveSettings();
    EXPECT_EQ(::cfgetispeed(&after), static_cast<speed_t>(B9600));
    EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B9600));
    EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(after.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(after.c_iflag & (ICRNL | IXON | IXOFF | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // VMIN was 5 before. With VTIME 0, a reader could then be left waiting while up to four bytes
    // sat in the queue; at 1, a single byte is enough.
    EXPECT_EQ(after.c_cc[VMIN], 1);
    EXPECT_EQ(after.c_cc[VTIME], 0);
    // Kept as read.
    EXPECT_EQ(after.c_cflag & (CRTSCTS | HUPCL), static_cast<tcflag_t>(CRTSCTS | HUPCL));
    EXPECT_EQ(after.c_iflag & IMAXBEL, static_cast<tcflag_t>(IMAXBEL));
    EXPECT_EQ(after.c_cc[VINTR], 0x07);
    CloseSerialPort(port);
}

TEST(Open, EveryByteValuePassesUntouchedBothWays) {
    TempHome home;
    // As the kernel makes a new terminal: only the program's own setup can make it raw.
    PseudoTerminal pty(StartMode::Cooked);
    // If the line were raw already, the rest of the test would pass without the program setting
    // anything, so this is checked first.
    ASSERT_TRUE(pty.SlaveSettings().c_lflag & ICANON) << "the line must start cooked";
    home.MapPort("COM1", pty.Path());
    const PortHandle port = OpenConfigured(home, "COM1");
    ASSERT_NE(port, kInvalidPort);

    // All 256 values include those a cooked line would act on or change, such as 0x03 (interrupt),
    // 0x0D (carriage return), and 0x11 and 0x13 (XON/XOFF).
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    for (std::uint8_t b : all)
        ASSERT_TRUE(WriteOneByte(port, b));
    EXPECT_EQ(pty.Receive(all.size()), all);

    pty.Send(all);
    ASSERT_TRUE(pty.WaitQueued(256));
    EXPECT_EQ(QueuedInputBytes(port), 256u);
    // The buffer is larger than the queue on purpose: the read must return the 256 bytes there are
    // and not wait for 300. It is then cut to 256, because vectors of different sizes do not
    // compare equal.
    Bytes got(300);
    EXPECT_EQ(ReadQueuedBytes(port, got.data(), got.size()), 256u);
    got.resize(256);
    EXPECT_EQ(got, all);
    EXPECT_EQ(ReadQueuedBytes(port, got.data(), got.size()), 0u) << "a read must not wait";
    CloseSerialPort(port);
}

TEST(Open, IsExclusive) {
    TempHome home;
    PseudoTerminal pty;
    home.MapPort("COM1", pty.Path());
    const PortHandle first = OpenSerialPort(home.Path(), "COM1");
    ASSERT_NE(first, kInvalidPort);
    EXPECT_EQ(OpenSerialPort(home.Path(), "COM1"), kInvalidPort) << "held by this process";
    // PortIsFree opens the device again and tries a non-blocking flock. Such a lock belongs to one
    // open of the file, so a second open in this same process is refused just as one in another
    // process would be.
    EXPECT_FALSE(PortIsFree(pty.Path())) << "held against other processes";
    CloseSerialPort(first);
    EXPECT_TRUE(PortIsFree(pty.Path()));

    // The holder is a named object and so keeps its lock until the test ends. The temporary one
    // inside PortIsFree lets go as soon as that call returns.
    testing::PortHolder other(pty.Path());
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(OpenSerialPort(home.Path(), "COM1"), kInvalidPort) << "held by someone else";
}

// A reader still waiting on the old handle keeps its file alive past the close; the port
// must be free for the next open all the same (the examiner picks the same port again).
TEST(Open, AClosedPortOpensAgainWhileAReaderStillWaitsOnIt) {
    TempHome home;
    PseudoTerminal pty;
    home.MapPort("COM1", pty.Path());
    const PortHandle first = OpenConfigured(home, "COM1");
    ASSERT_NE(first, kInvalidPort);
    Wakeup wake;
    std::thread reader([&] { WaitForInput(first, wake, 60s); });
    // Gives the reader time to enter its wait before the port is closed under it. If the close
    // came first, the test would not cover the case it is for.
    std::this_thread::sleep_for(50ms);
    CloseSerialPort(first);
    // The second open comes before the signal, while the reader can still be inside its 60s wait.
    // After the signal, the old file could already be gone and the open would prove nothing.
    const PortHandle second = OpenSerialPort(home.Path(), "COM1");
    wake.Signal();
    // The join comes before the result is checked, so the thread has finished with the wakeup and
    // the old handle whatever the outcome.
    reader.join();
    EXPECT_NE(second, kInvalidPort);
    CloseSerialPort(second);
}

TEST(Open, MissingPortsAndNonDevicesFail) {
    TempHome home;
    PseudoTerminal pty;
    home.MapPort("COM1", pty.Path());
    home.MapPort("COM2", home.Path() / "gone");
    std::ofstream(home.Path() / "file") << "x";
    home.MapPort("COM3", home.Path() / "file");
    // Three ways to fail: COM2 is a link to nothing, COM3 leads to a regular file, and COM4 has no
    // entry at all.
    EXPECT_EQ(OpenSerialPort(home.Path(), "COM2"), kInvalidPort);
    EXPECT_EQ(OpenSerialPort(home.Path(), "COM3"), kInvalidPort) << "not a character device";
    EXPECT_EQ(OpenSerialPort(home.Path(), "COM4"), kInvalidPort);
    // The refused open must also leave the file's content alone, so it is read back to show that
    // nothing was truncated or written.
    std::ifstream file(home.Path() / "file");
    std::string content;
    file >> content;
    EXPECT_EQ(content, "x");
}

TEST(Open, ADeviceThatIsNoTerminalStillOpens) {
    TempHome home;
    home.MapPort("COM4", "/dev/null");
    const PortHandle port = OpenSerialPort(home.Path(), "COM4");
    ASSERT_NE(port, kInvalidPort);
    LineSettings settings;
    // A marker byte: /dev/null is a character device but has no terminal settings, so the read
    // fails, and the marker shows whether the block was touched on the way.
    settings.storage[0] = 0x5A;
    EXPECT_FALSE(ReadLineSettings(port, settings));
    EXPECT_EQ(settings.storage[0], 0x5A) << "a failed read leaves the block";
    EXPECT_EQ(QueuedInputBytes(port), 0u);
    CloseSerialPort(port);
}

// Entries that a hostile name would reach if it were taken as a path all point at a free
// pty: the open must fail and leave the pty untouched.
TEST(Open, HostileNamesNeverReachTheOs) {
    TempHome home;
    PseudoTerminal pty;
    home.MapPort("COM01", pty.Path());
    home.MapPort("COM1 ", pty.Path());
    home.MapPort("COM", pty.Path());
    home.MapPort("x", pty.Path());
    // From inside ports/, the name "../x" leads to this link in the home folder, so the traversal
    // has a real target to hit.
    std::filesystem::create_symlink(pty.Path(), home.Path() / "x");
    const std::string bulk(10 * 1024, 'C');
    // The pty's own absolute path is among the names because joining an absolute path to a folder
    // with std::filesystem drops the folder, which would lead straight to the device.
    for (const std::string& name :
         {std::string("COM01"), std::string("COM1 "), std::string("COM"), std::string(""),
          std::string("../x"), std::string("x"), std::string("COM1/.."), pty.Path(), bulk}) {
        EXPECT_EQ(OpenSerialPort(home.Path(), name), kInvalidPort) << name.substr(0, 20);
        EXPECT_TRUE(PortIsFree(pty.Path())) << name.substr(0, 20);
    }
}

TEST(Queue, InvalidHandleCountsZeroAndDoesNothing) {
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(QueuedInputBytes(kInvalidPort), 0u);
    EXPECT_EQ(ReadQueuedBytes(kInvalidPort, buffer, sizeof buffer), 0u);
    EXPECT_EQ(DiscardQueuedInput(kInvalidPort, buffer, sizeof buffer), 0u);
    EXPECT_FALSE(WriteOneByte(kInvalidPort, 1));
    LineSettings settings;
    EXPECT_FALSE(ReadLineSettings(kInvalidPort, settings));
    EXPECT_FALSE(WriteLineSettings(kInvalidPort, settings));
    CloseSerialPort(kInvalidPort);
    Wakeup wake;
    // LineDown must come back rather than TimedOut: waiting on no port is reported as a dead line,
    // so a caller's read loop can end instead of waiting again.
    EXPECT_EQ(WaitForInput(kInvalidPort, wake, 10s), WaitResult::LineDown);
}

TEST(Queue, AHungUpLineCountsZeroAndSaysSoAtOnce) {
    TempHome home;
    PseudoTerminal pty;
    home.MapPort("COM1", pty.Path());
    const PortHandle port = OpenConfigured(home, "COM1");
    ASSERT_NE(port, kInvalidPort);
    // Three bytes are on their way when the line goes down. They must not count as input: the wait
    // reports the hang-up, and the queue reads as empty afterwards.
    pty.Send({1, 2, 3});
    pty.HangUp();
    Wakeup wake;
    // A long limit: a wait that does not report the hang-up fails by timing out.
    EXPECT_EQ(WaitForInput(port, wake, 60s), WaitResult::LineDown);
    EXPECT_EQ(QueuedInputBytes(port), 0u);
    std::uint8_t buffer[8];
    EXPECT_EQ(ReadQueuedBytes(port, buffer, sizeof buffer), 0u);
    EXPECT_EQ(DiscardQueuedInput(port, buffer, sizeof buffer), 0u);
    WriteOneByte(port, 0x00);  // must not crash or hang
    CloseSerialPort(port);
}

TEST(Line, LostOnlyWhenTheDeviceIsGone) {
    TempHome home;
    PseudoTerminal pty;
    home.MapPort("COM1", pty.Path());
    home.MapPort("COM2", "/dev/zero");  // other tests hold /dev/null now and then
    const PortHandle port = OpenConfigured(home, "COM1");
    const PortHandle notTerminal = OpenSerialPort(home.Path(), "COM2");
    ASSERT_NE(port, kInvalidPort);
    ASSERT_NE(notTerminal, kInvalidPort);
    // No handle at all counts as lost, but /dev/zero, which cannot answer terminal calls either,
    // does not. A failed terminal query alone must therefore not be taken for a vanished device.
    EXPECT_TRUE(LineLost(kInvalidPort));
    EXPECT_FALSE(LineLost(notTerminal)) << "a device that is no terminal is there";
    EXPECT_FALSE(LineLost(port));
    pty.Send({1, 2, 3});
    ASSERT_TRUE(pty.WaitQueued(3));
    EXPECT_FALSE(LineLost(port)) << "input waiting is no loss";
    EXPECT_EQ(QueuedInputBytes(port), 3u) << "looking consumed nothing";
    pty.HangUp();
    EXPECT_TRUE(LineLost(port));
    CloseSerialPort(port);
    CloseSerialPort(notTerminal);
}

// A machine without ports/ entries: its USB adapters are numbered in the order they are
// found, and each has a stable name. Here both folders are private, their nodes terminals.
class DeviceFolder {
public:
    DeviceFolder() : folders{home.Path() / "dev", home.Path() / "dev" / "by-id"} {
        // Creating the by-id folder creates dev above it too. The ports folder that TempHome made
        // is removed, so that names are resolved through the device folders.
        std::filesystem::create_directories(folders.stableNames);
        std::filesystem::remove(home.Ports());
    }
    // An adapter plugged in as ttyUSB<number>, with a stable name when it has one.
    void Plug(int number, const PseudoTerminal& pty, const std::string& stable = {}) const {
        // The stable name is a relative link, resolved from its own folder: by-id/<stable> leads
        // to ../ttyUSB0, which leads to the pty. It thus follows the node, as udev's links do.
        const std::string node = "ttyUSB" + std::to_string(number);
        std::filesystem::create_symlink(pty.Path(), folders.devices / node);
        if (!stable.empty())
            std::filesystem::create_symlink("../" + node, folders.stableNames / stable);
    }
    // Removes only the links; the pty itself stays open and its line is not hung up. The stable
    // name given to Plug must be passed again, or its link stays behind, dangling.
    void Unplug(int number, const std::string& stable = {}) const {
        std::filesystem::remove(folders.devices / ("ttyUSB" + std::to_string(number)));
        if (!stable.empty())
            std::filesystem::remove(folders.stableNames / stable);
    }

    // Must stay declared before folders: members are initialised in the order of declaration, and
    // the constructor builds folders from home.Path().
    TempHome home;
    DeviceFolders folders;
};

// Whether a byte written on `port` reaches `pty`.
bool Reaches(PortHandle port, const PseudoTerminal& pty) {
    // If nothing arrives in 300ms, Receive returns an empty result and the answer is false. A byte
    // that does arrive is taken out of the line, so a later check starts clean.
    return WriteOneByte(port, 0x5A) && pty.Receive(1, 300ms) == Bytes{0x5A};
}

TEST(Reopen, FindsTheSameAdapterByItsStableNameUnderAnotherNumber) {
    DeviceFolder machine;
    PseudoTerminal adapter;
    machine.Plug(0, adapter, "usb-Acme_Serial_A1-if00-port0");
    PortIdentity identity;
    PortHandle port = OpenSerialPort(machine.home.Path(), "COM1", machine.folders, identity);
    ASSERT_NE(port, kInvalidPort);
    EXPECT_EQ(identity.name, "COM1");
    // Only the last part of the path is compared: it is what identifies the adapter, wherever the
    // folder lies.
    EXPECT_EQ(identity.stableName.filename(), "usb-Acme_Serial_A1-if00-port0");
    CloseSerialPort(port);

    // Pulled: while it is away another adapter takes ttyUSB0, so COM1 numbered again is the
    // other one; the adapter comes back as ttyUSB1.
    machine.Unplug(0, "usb-Acme_Serial_A1-if00-port0");
    EXPECT_EQ(ReopenSerialPort(machine.home.Path(), identity, machine.folders), kInvalidPort)
        << "not back yet";
    PseudoTerminal other;
    PseudoTerminal back;
    // The order matters: by number alone, COM1 would now be the other adapter at ttyUSB0. The
    // returning one is a new pty, tied to the first only by its stable name.
    machine.Plug(0, other, "usb-Other_Maker_Z9-if00-port0");
    machine.Plug(1, back, "usb-Acme_Serial_A1-if00-port0");
    port = ReopenSerialPort(machine.home.Path(), identity, machine.folders);
    ASSERT_NE(port, kInvalidPort);
    EXPECT_TRUE(Reaches(port, back)) << "the same adapter";
    EXPECT_TRUE(other.Receive(1, 50ms).empty()) << "not the one that took its number";
    CloseSerialPort(port);
}

TEST(Reopen, WithoutAStableNameThePortIsNumberedAgain) {
    DeviceFolder machine;
    PseudoTerminal first;
    machine.Plug(0, first);
    PortIdentity identity;
    PortHandle port = OpenSerialPort(machine.home.Path(), "COM1", machine.folders, identity);
    ASSERT_NE(port, kInvalidPort);
    EXPECT_TRUE(identity.stableName.empty());
    CloseSerialPort(port);
    machine.Unplug(0);
    PseudoTerminal back;
    // The adapter returns as ttyUSB3 and is still COM1, since numbering counts the devices found
    // and does not use the digits in the node's name.
    machine.Plug(3, back);
    port = ReopenSerialPort(machine.home.Path(), identity, machine.folders);
    ASSERT_NE(port, kInvalidPort);
    EXPECT_TRUE(Reaches(port, back));
    CloseSerialPort(port);
}

TEST(Reopen, APortNamedInThePortsFolderIsResolvedAgainByThatName) {
    TempHome home;
    PseudoTerminal first;
    home.MapPort("COM4", first.Path());
    PortIdentity identity;
    PortHandle port = OpenSerialPort(home.Path(), "COM4", DeviceFolders{}, identity);
    ASSERT_NE(port, kInvalidPort);
    EXPECT_TRUE(identity.stableName.empty()) << "the ports/ name is the stable one";
    CloseSerialPort(port);
    // With the link gone the name leads nowhere. Once COM4 is mapped to a different pty, the same
    // identity must open that one, which shows the link is followed anew and the old target is not
    // remembered.
    std::filesystem::remove(home.Ports() / "COM4");
    EXPECT_EQ(ReopenSerialPort(home.Path(), identity), kInvalidPort);
    PseudoTerminal back;
    home.MapPort("COM4", back.Path());
    port = ReopenSerialPort(home.Path(), identity);
    ASSERT_NE(port, kInvalidPort);
    EXPECT_TRUE(Reaches(port, back));
    CloseSerialPort(port);
    // An identity that is not a COM name never reaches the OS.
    EXPECT_EQ(ReopenSerialPort(home.Path(), PortIdentity{"../COM4", {}}), kInvalidPort);
}

// More than one read's worth, kept in part, in full, or not at all.
TEST(Queue, DiscardDropsEverythingQueuedAndKeepsItsHead) {
    TempHome home;
    PseudoTerminal pty;
    home.MapPort("COM1", pty.Path());
    const PortHandle port = OpenConfigured(home, "COM1");
    ASSERT_NE(port, kInvalidPort);
    // 3000 bytes fit in the 4096-byte input queue of a Linux terminal, so WaitQueued can see them
    // all at once. A larger block would never be queued whole.
    Bytes sent(3000);
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<std::uint8_t>(i * 7);
    // With no room nothing is kept, 704 keeps the head only, and 4000 is more than was sent. The
    // return value is 3000 each time, as it counts the bytes dropped from the queue and not those
    // kept.
    for (const std::size_t room : {std::size_t{0}, std::size_t{704}, std::size_t{4000}}) {
        SCOPED_TRACE(room);
        pty.Send(sent);
        ASSERT_TRUE(pty.WaitQueued(static_cast<int>(sent.size())));
        Bytes kept(room, 0xEE);
        EXPECT_EQ(DiscardQueuedInput(port, kept.data(), room), sent.size());
        EXPECT_EQ(QueuedInputBytes(port), 0u);
        const std::size_t filled = std::min(room, sent.size());
        EXPECT_TRUE(
            std::equal(sent.begin(), sent.begin() + static_cast<long>(filled), kept.begin()));
        // Past the kept bytes the buffer must still hold its 0xEE filling: with room for 4000, the
        // last 1000 bytes stay untouched.
        EXPECT_TRUE(std::all_of(kept.begin() + static_cast<long>(filled), kept.end(),
                                [](std::uint8_t b) { return b == 0xEE; }));
    }
    // An empty queue: nothing dropped, and what comes next is read as usual.
    EXPECT_EQ(DiscardQueuedInput(port, nullptr, 0), 0u);
    pty.Send({0x42});
    ASSERT_TRUE(pty.WaitQueued(1));
    std::uint8_t byte = 0;
    EXPECT_EQ(ReadQueuedBytes(port, &byte, 1), 1u);
    EXPECT_EQ(byte, 0x42);
    CloseSerialPort(port);
}

TEST(Wait, ReportsInputWithoutConsumingIt) {
    TempHome home;
    PseudoTerminal pty;
    home.MapPort("COM1", pty.Path());
    const PortHandle port = OpenConfigured(home, "COM1");
    ASSERT_NE(port, kInvalidPort);
    Wakeup wake;
    // Run on an empty line first, so the Input result further down is known to come from the byte
    // and not from the wait reporting input regardless.
    EXPECT_EQ(WaitForInput(port, wake, 1ms), WaitResult::TimedOut);
    std::thread device([&] {
        std::this_thread::sleep_for(20ms);
        pty.Send({0x42});
    });
    EXPECT_EQ(WaitForInput(port, wake, 60s), WaitResult::Input);
    device.join();
    // The byte that ended the wait is still queued, so the caller has to read it; waiting again
    // without reading would report it again.
    EXPECT_EQ(QueuedInputBytes(port), 1u);
    CloseSerialPort(port);
}

TEST(Wait, AWakeupFromAnotherThreadEndsItAtOnceAndStaysUntilCleared) {
    TempHome home;
    PseudoTerminal pty;
    home.MapPort("COM1", pty.Path());
    const PortHandle port = OpenConfigured(home, "COM1");
    ASSERT_NE(port, kInvalidPort);
    Wakeup wake;
    EXPECT_FALSE(wake.Signalled());
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        wake.Signal();
    });
    EXPECT_EQ(WaitForInput(port, wake, 60s), WaitResult::Woken);
    stopper.join();
    EXPECT_TRUE(wake.Signalled());
    // A second signal on one already set must not add up: the single Clear below has to undo both,
    // or the next wait would end at once.
    wake.Signal();
    EXPECT_TRUE(WaitForWakeup(wake, 60s));
    wake.Clear();
    EXPECT_FALSE(wake.Signalled());
    EXPECT_FALSE(WaitForWakeup(wake, 1ms));
    CloseSerialPort(port);
}

TEST(Folder, ExecutableFolderHoldsThisTest) {
    const std::filesystem::path folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // This is the file name of the test program itself, so the check fails if the executable is
    // renamed or built into another folder.
    EXPECT_TRUE(std::filesystem::exists(folder / "platform_tests"));
}

}  // namespace
}  // namespace tarvolin::platform
