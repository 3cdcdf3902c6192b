// Opening the port, writing bytes, the port menu, the probe and restore, and opcje.opt.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "link/Seriall_Unit.h"
#include "tests/link/LinkDoubles.h"
#include "tests/platform/PseudoTerminal.h"

namespace tarvolin::link {
namespace {

using testing::Bytes;
using testing::PortHolder;
using testing::PortIsFree;
using testing::PseudoTerminal;
using testing::RecordingWindow;
using testing::TempHome;

// Drives a real TSeriall against pseudo-terminals mapped to COM names in a temporary home folder,
// then checks the link's own state, the calls recorded by the window, and the settings file. Ports
// and settings have to be in place before InitPorts, which builds the menu and restores the saved
// name from them. The settings are written when the link is destroyed, so the file is read back
// only after reset(). Whether a port is really held is asked from outside the link, through
// PortIsFree on the device path.
const std::string kCaption = "Błąd otawric portu COM";

// Compared byte for byte with the text of the box, so the breaks count too: line feed before
// carriage return, the reverse of the line ending in the settings file.
std::string ErrorText(const std::string& name) {
    return "Błąd otwarcia portu: " + name +
           "\n\rPort może być nieprawidłowo zainstalowany lub\n\rjest on używany w innym procesie";
}

// Binary mode keeps the carriage returns visible to the comparison. A file that cannot be opened
// reads as an empty string, which differs from the "\r\n" written for an empty name.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Replaces the whole file and writes the string by its length, so a zero byte inside it is kept.
// The temporary stream closes at the end of the statement, so the text is in the file before a
// link reads it.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A link in a private home folder with a recording window; ports are added per test.
class LinkFixture : public ::testing::Test {
protected:
    // The link gets the address of the fixture's window and may still report to it while being
    // destroyed, so it has to go before the fixture does.
    std::unique_ptr<TSeriall> MakeLink() {
        auto link = std::make_unique<TSeriall>();
        link->SetHomeFolder(home.Path());
        link->SetWindow(&window);
        return link;
    }
    // The returned reference stays valid when more ports are added: the vector may move its
    // pointers, but not the terminals they own. Each terminal stays open until the fixture ends.
    const PseudoTerminal& Port(const std::string& name) {
        auto pty = std::make_unique<PseudoTerminal>();
        home.MapPort(name, pty->Path());
        ptys.push_back(std::move(pty));
        return *ptys.back();
    }
    std::filesystem::path Settings() const { return home.Path() / "opcje.opt"; }

    TempHome home;
    RecordingWindow window;
    std::vector<std::unique_ptr<PseudoTerminal>> ptys;
};

using OpenPortTest = LinkFixture;

TEST_F(OpenPortTest, ANewLinkHoldsNothing) {
    auto link = MakeLink();
    EXPECT_FALSE(link->PortOpen());
    EXPECT_EQ(link->PortName(), "");
    EXPECT_FALSE(link->StopRequested());
    EXPECT_TRUE(window.calls.empty());
}

TEST_F(OpenPortTest, SuccessConfiguresTheLineAndEnablesTheButtons) {
    const PseudoTerminal& pty = Port("COM1");
    auto link = MakeLink();
    EXPECT_TRUE(link->OpenPort("COM1", true));
    EXPECT_TRUE(link->PortOpen());
    EXPECT_EQ(link->PortName(), "COM1");
    EXPECT_EQ(window.calls, (std::vector<std::string>{"buttons on"}));
    const termios tio = pty.SlaveSettings();
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
    // The mask covers size, parity and stop bits together, so equality with CS8 alone means eight
    // data bits, no parity and one stop bit.
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_lflag & ICANON, 0u);
    EXPECT_FALSE(PortIsFree(pty.Path()));
}

TEST_F(OpenPortTest, AMissingPortFailsSilentlyWithoutShowError) {
    auto link = MakeLink();
    EXPECT_FALSE(link->OpenPort("COM7", false));
    EXPECT_TRUE(window.errorBoxes.empty());
    // Silence concerns the box only: the buttons are still switched off.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"buttons off"}));
    EXPECT_EQ(link->PortName(), "COM7");
    EXPECT_FALSE(link->PortOpen());
}

TEST_F(OpenPortTest, AFailedOpenWithShowErrorAsksForExactlyOneBox) {
    const PseudoTerminal& busy = Port("COM2");
    // Makes COM2 fail because it is in use, while COM7 fails because it has no entry; both must
    // look the same to the user.
    PortHolder other(busy.Path());
    ASSERT_TRUE(other.Held());
    auto link = MakeLink();
    for (const std::string name : {"COM7", "COM2"}) {
        // Clears the records so that each round counts only its own calls. Assigning into the same
        // object keeps its address, which the link still points to.
        window = {};
        EXPECT_FALSE(link->OpenPort(name, true)) << name;
        ASSERT_EQ(window.errorBoxes.size(), 1u) << name;
        EXPECT_EQ(window.errorBoxes[0].first, kCaption);
        EXPECT_EQ(window.errorBoxes[0].second, ErrorText(name));
        EXPECT_EQ(window.calls, (std::vector<std::string>{"error box", "buttons off"}));
        EXPECT_EQ(link->PortName(), name);
        EXPECT_FALSE(link->PortOpen());
    }
}

TEST_F(OpenPortTest, AFailedOpenDropsThePortHeldBefore) {
    const PseudoTerminal& pty = Port("COM1");
    auto link = MakeLink();
    ASSERT_TRUE(link->OpenPort("COM1", false));
    EXPECT_FALSE(link->OpenPort("COM9", false));
    EXPECT_FALSE(link->PortOpen());
    EXPECT_TRUE(PortIsFree(pty.Path()));
}

TEST_F(OpenPortTest, ReopeningTheHeldPortClosesItFirst) {
    const PseudoTerminal& pty = Port("COM1");
    auto link = MakeLink();
    ASSERT_TRUE(link->OpenPort("COM1", true));
    EXPECT_TRUE(link->OpenPort("COM1", true));
    EXPECT_TRUE(link->PortOpen());
    EXPECT_TRUE(window.errorBoxes.empty());
    // A byte that reaches the other end shows that the handle from the second open is the working
    // one, not merely that PortOpen says so.
    ASSERT_TRUE(link->SendByte(0x5A));
    EXPECT_EQ(pty.Receive(1), Bytes{0x5A});
}

TEST_F(OpenPortTest, ADeviceThatIsNoTerminalCountsAsOpen) {
    // The null device opens but refuses terminal settings, so this covers an open that succeeds
    // where setting up the line cannot.
    home.MapPort("COM4", "/dev/null");
    auto link = MakeLink();
    EXPECT_TRUE(link->OpenPort("COM4", true));
    EXPECT_TRUE(link->PortOpen());
    EXPECT_TRUE(window.errorBoxes.empty());
}

// Every hostile name has an entry or path it would reach if it were used as a file name.
TEST_F(OpenPortTest, HostileNamesAreMissingPortsAndNeverOpenAnything) {
    const PseudoTerminal& pty = Port("COM01");
    home.MapPort("COM1 ", pty.Path());
    home.MapPort("COM", pty.Path());
    // The target for "../x", if that name were followed from the ports folder.
    std::filesystem::create_symlink(pty.Path(), home.Path() / "x");
    auto link = MakeLink();
    const std::string bulk(10 * 1024, 'C');
    for (const std::string& name :
         {std::string("COM01"), std::string("COM1 "), std::string("COM"), std::string(""),
          std::string("../x"), std::string("COM1/.."), pty.Path(), "COM1" + bulk}) {
        window = {};
        EXPECT_FALSE(link->OpenPort(name, true)) << name.substr(0, 20);
        EXPECT_EQ(window.errorBoxes.size(), 1u);
        // The name is kept exactly as given, even when it can never open.
        EXPECT_EQ(link->PortName(), name);
        // The entries and the symlink above lead to this one terminal, so a single check covers
        // them.
        EXPECT_TRUE(PortIsFree(pty.Path())) << name.substr(0, 20);
    }
}

TEST_F(OpenPortTest, SendByteWritesOneByteAndIsSilentWithoutAPort) {
    const PseudoTerminal& pty = Port("COM1");
    auto link = MakeLink();
    EXPECT_TRUE(link->SendByte(0x11)) << "no port: silent";
    ASSERT_TRUE(link->OpenPort("COM1", false));
    // Includes values a terminal may treat specially. With output processing on, 0x0A would go out
    // as 0x0D 0x0A, and the first seven bytes received would end in 0x0D 0x0D 0x0A.
    for (std::uint8_t b : {0x00, 0x02, 0x11, 0x13, 0x0D, 0x0A, 0xE1})
        EXPECT_TRUE(link->SendByte(b));
    EXPECT_EQ(pty.Receive(7), (Bytes{0x00, 0x02, 0x11, 0x13, 0x0D, 0x0A, 0xE1}));
}

TEST_F(OpenPortTest, WithoutAWindowTheWindowEffectsAreSkipped) {
    TSeriall link;
    link.SetHomeFolder(home.Path());
    Port("COM1");
    // Asks for the box on purpose, to reach the path that would use the missing window.
    EXPECT_FALSE(link.OpenPort("COM3", true));
    WriteFile(Settings(), "COM1");
    EXPECT_TRUE(link.InitPorts());
    EXPECT_TRUE(link.PortOpen());
}

using InitPortsTest = LinkFixture;

TEST_F(InitPortsTest, ProbesEveryPortAndRestoresTheSavedOne) {
    const PseudoTerminal& com1 = Port("COM1");
    const PseudoTerminal& com2 = Port("COM2");
    const PseudoTerminal& com3 = Port("COM3");
    PortHolder other(com2.Path());
    ASSERT_TRUE(other.Held());
    // COM3 is both probed and restored, while COM2 is held elsewhere, so the three items show the
    // free, refused and saved cases side by side.
    WriteFile(Settings(), "COM3\r\n");

    auto link = MakeLink();
    EXPECT_TRUE(link->InitPorts());
    ASSERT_EQ(window.items.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(window.items[i].caption, "COM" + std::to_string(i + 1));
        EXPECT_EQ(window.items[i].tag, i + 1);
    }
    EXPECT_TRUE(window.items[0].enabled);
    EXPECT_FALSE(window.items[1].enabled);
    EXPECT_TRUE(window.items[2].enabled);
    EXPECT_FALSE(window.items[0].checked);
    EXPECT_FALSE(window.items[1].checked);
    EXPECT_TRUE(window.items[2].checked);
    EXPECT_TRUE(window.errorBoxes.empty()) << "the start-up opens are silent";
    EXPECT_TRUE(window.buttonsEnabled);
    EXPECT_TRUE(link->PortOpen());
    EXPECT_EQ(link->PortName(), "COM3");
    EXPECT_FALSE(PortIsFree(com3.Path()));
    EXPECT_TRUE(PortIsFree(com1.Path())) << "each open drops the port before";

    link.reset();
    EXPECT_EQ(FileText(Settings()), "COM3\r\n");
}

TEST_F(InitPortsTest, ASavedPortThatDoesNotOpenIsUntickedDisabledAndForgotten) {
    Port("COM1");
    const PseudoTerminal& com2 = Port("COM2");
    PortHolder other(com2.Path());
    // Only the first line names the saved port; COM1 on the second must not be used as a fallback.
    WriteFile(Settings(), "COM2\r\nCOM1\r\n");

    auto link = MakeLink();
    link->InitPorts();
    ASSERT_EQ(window.items.size(), 2u);
    EXPECT_FALSE(window.items[1].checked);
    EXPECT_FALSE(window.items[1].enabled);
    EXPECT_FALSE(window.buttonsEnabled);
    EXPECT_FALSE(link->PortOpen());
    // Unlike a plain failed OpenPort, which keeps the name, a failed restore of a port in the menu
    // clears it. The file then holds just a line ending.
    EXPECT_EQ(link->PortName(), "");
    link.reset();
    EXPECT_EQ(FileText(Settings()), "\r\n");
}

TEST_F(InitPortsTest, WithoutSettingsNothingIsOpenedAndTheFirstPortIsKept) {
    const PseudoTerminal& com2 = Port("COM2");
    const PseudoTerminal& com5 = Port("COM5");
    auto link = MakeLink();
    EXPECT_TRUE(link->InitPorts());
    ASSERT_EQ(window.items.size(), 2u);
    EXPECT_TRUE(window.calls.empty()) << "no probe, no restore";
    EXPECT_FALSE(window.items[0].checked || window.items[1].checked);
    EXPECT_FALSE(link->PortOpen());
    // The first item's name is taken without opening the port, and closing the link saves it, so
    // the next start has a port to restore.
    EXPECT_EQ(link->PortName(), "COM2");
    EXPECT_TRUE(PortIsFree(com2.Path()));
    EXPECT_TRUE(PortIsFree(com5.Path()));
    link.reset();
    EXPECT_EQ(FileText(Settings()), "COM2\r\n");
}

TEST_F(InitPortsTest, AnEmptySettingsFileCountsAsNone) {
    Port("COM1");
    WriteFile(Settings(), "");
    auto link = MakeLink();
    link->InitPorts();
    EXPECT_TRUE(window.calls.empty());
    EXPECT_EQ(link->PortName(), "COM1");
}

TEST_F(InitPortsTest, APortNumberedTwelveGivesItemComOneWithTagOne) {
    // The item takes only the first digit of the number: COM12 gives caption COM1 and tag 1, and
    // the kept name follows the caption.
    Port("COM12");
    auto link = MakeLink();
    EXPECT_TRUE(link->InitPorts());
    ASSERT_EQ(window.items.size(), 1u);
    EXPECT_EQ(window.items[0].caption, "COM1");
    EXPECT_EQ(window.items[0].tag, 1);
    EXPECT_EQ(link->PortName(), "COM1");
}

TEST_F(InitPortsTest, NamesThatAreNoComPortsGiveNoItem) {
    const PseudoTerminal& pty = Port("COM3");
    // Covers another prefix, lower case, a leading zero and a missing number; each leads to a
    // working terminal, so only the name can rule it out.
    for (const char* name : {"LPT1", "FILE:", "com2", "COM02", "COM"})
        home.MapPort(name, pty.Path());
    auto link = MakeLink();
    EXPECT_TRUE(link->InitPorts());
    ASSERT_EQ(window.items.size(), 1u);
    EXPECT_EQ(window.items[0].caption, "COM3");
    EXPECT_EQ(link->PortName(), "COM3");
}

// The probe opens position k only when its item reads COM<k>; the saved name is restored
// whatever its position.
TEST_F(InitPortsTest, TheProbeSkipsItemsOutOfPlace) {
    const PseudoTerminal& com1 = Port("COM1");
    // Sits at position 2, where the probe expects COM2, so it is passed over and stays enabled
    // although it is held.
    const PseudoTerminal& com3 = Port("COM3");
    PortHolder holder(com3.Path());  // would be disabled if it were probed
    WriteFile(Settings(), "COM1");
    auto link = MakeLink();
    link->InitPorts();
    ASSERT_EQ(window.items.size(), 2u);
    EXPECT_TRUE(window.items[1].enabled);
    EXPECT_TRUE(window.items[0].checked);
    EXPECT_FALSE(PortIsFree(com1.Path()));
}

TEST_F(InitPortsTest, ASavedNameWithoutAMenuPositionIsKeptForNextTime) {
    Port("COM1");
    const PseudoTerminal& com9 = Port("COM9");
    WriteFile(Settings(), "COM9\r\n");
    auto link = MakeLink();
    link->InitPorts();
    ASSERT_EQ(window.items.size(), 2u);
    // COM9 is the second item, but ticking goes by number and there is no position 9. The
    // recording window would throw on such a position.
    EXPECT_FALSE(window.items[0].checked || window.items[1].checked);
    EXPECT_TRUE(link->PortOpen()) << "opened although no item stands for it";
    EXPECT_FALSE(PortIsFree(com9.Path()));

    // The old link has to go first, because its destructor would overwrite the file written next.
    link.reset();
    WriteFile(Settings(), "COM8");
    window = {};
    auto second = MakeLink();
    second->InitPorts();
    EXPECT_FALSE(second->PortOpen());
    // COM8 fails to open but also has no menu position, so its name survives, unlike COM2 in the
    // earlier failed restore.
    EXPECT_EQ(second->PortName(), "COM8");
    EXPECT_TRUE(window.items[0].enabled && window.items[1].enabled);
    second.reset();
    EXPECT_EQ(FileText(Settings()), "COM8\r\n");
}

// The settings file is outside input: only a valid name is opened, and its size does not
// matter because only the head of the first line is read.
TEST_F(InitPortsTest, HostileSettingsNeverOpenAnything) {
    const PseudoTerminal& pty = Port("COM1");
    std::filesystem::create_symlink(pty.Path(), home.Path() / "x");
    const std::string bulk(10 * 1024 * 1024, 'C');
    for (const std::string& saved :
         {std::string("../x"), std::string("COM1 "), std::string("COM01"), bulk,
          std::string("\r\nCOM1"), std::string("x\0COM1", 6)}) {
        WriteFile(Settings(), saved);
        window = {};
        auto link = MakeLink();
        link->InitPorts();
        // COM1 is a valid port in the menu, so this also requires that a start-up probe leaves
        // nothing open.
        EXPECT_FALSE(link->PortOpen()) << saved.substr(0, 10);
        EXPECT_TRUE(window.errorBoxes.empty());
        link->SetHomeFolder(home.Path() / "elsewhere");  // keep the file for the next case
    }
}

TEST_F(InitPortsTest, TheFirstLineEndsAtCrOrLf) {
    Port("COM1");
    const PseudoTerminal& com2 = Port("COM2");
    // Another port follows in two of the cases, so reading past a lone line feed or a lone
    // carriage return would spoil the name.
    for (const std::string saved : {"COM2", "COM2\r\n", "COM2\nCOM1\n", "COM2\rCOM1"}) {
        WriteFile(Settings(), saved);
        window = {};
        auto link = MakeLink();
        link->InitPorts();
        EXPECT_EQ(link->PortName(), "COM2") << saved;
        EXPECT_FALSE(PortIsFree(com2.Path()));
        link->SetHomeFolder(home.Path() / "elsewhere");
    }
}

TEST_F(InitPortsTest, ThePortChosenLastIsSavedAsOneLine) {
    Port("COM1");
    Port("COM2");
    // The extra lines are not carried over: saving replaces all three with the one chosen name.
    WriteFile(Settings(), "COM1\r\nsomething else\r\nand more\r\n");
    auto link = MakeLink();
    link->InitPorts();
    EXPECT_TRUE(link->OpenPort("COM2", true));
    link.reset();
    EXPECT_EQ(FileText(Settings()), "COM2\r\n");
}

TEST_F(InitPortsTest, AFailedWriteIsReportedAndTheExitGoesOn) {
    // A directory blocks the write even when the tests run with full rights, where removing write
    // permission would not.
    std::filesystem::create_directory(Settings());  // cannot be written as a file
    auto link = MakeLink();
    // The open fails, but the name is kept, so there is something to save at the end.
    link->OpenPort("COM4", false);
    link.reset();
    ASSERT_EQ(window.settingsErrors.size(), 1u);
    EXPECT_NE(window.settingsErrors[0].find("opcje.opt"), std::string::npos);
}

}  // namespace
}  // namespace tarvolin::link
