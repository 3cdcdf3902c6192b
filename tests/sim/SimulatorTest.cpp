// The real simulator binary on a real pseudo-terminal.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <thread>

#include "tests/sim/Recount.h"
#include "tests/sim/SimProcess.h"
#include "tools/sim/Programs.h"

namespace tarvolin::sim::testing {
namespace {

namespace p = tarvolin::protocol;

std::vector<std::string> LogLines(const fs::path& file) {
    std::vector<std::string> lines;
    // A file that does not exist yet simply gives no lines, so callers can poll before the
    // simulator has created it.
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Waits for the log to hold at least `count` lines.
std::vector<std::string> LogOnceItHolds(const fs::path& file, std::size_t count) {
    // Running out of time is not reported here; the lines found so far are returned and the caller
    // has to check their number.
    const auto deadline = Clock::now() + kPatience;
    std::vector<std::string> lines = LogLines(file);
    while (lines.size() < count && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        lines = LogLines(file);
    }
    return lines;
}

// stat follows links, so a link whose device is gone counts as not existing. Together with IsLink
// this tells a dangling link from a removed one.
bool Exists(const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// lstat looks at the name itself, so this holds for a link whether or not its target exists.
bool IsLink(const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(Simulator, EveryReplyIsAWellFormedFrameOfTheKindAsked) {
    Device sim({"--speed", "0", "--seed", "7"});
    ASSERT_NE(sim.ready, "");
    EXPECT_EQ(std::count(sim.ready.begin(), sim.ready.end(), '\n'), 1) << sim.ready;
    Port port(sim.Link());
    ASSERT_TRUE(port.IsOpen());

    struct Step {
        const char* what;
        Bytes bytes;
        p::FrameOutcome expected;
        std::size_t size;  // every byte of the reply, and nothing after it
    };
    const Step steps[] = {
        {"results before any examination", {0xE1}, p::DetailsUnavailable{}, 9},
        {"program 1", {0x00, 0x0C}, p::Reply{p::ProgramDetails{40, ProgramNumber(1).Stimuli}}, 328},
        {"program 9",
         {0x00, 0x4C},
         p::Reply{p::ProgramDetails{240, ProgramNumber(9).Stimuli}},
         328},
        {"layout 9", {0x00, 0x4E}, p::Reply{LayoutNumber(9).Details()}, 13},
    };
    for (const Step& s : steps) {
        port.Write(s.bytes);
        const Received r = port.ReadReply();
        EXPECT_EQ(r.outcome, s.expected) << s.what;
        // ReadReply listens a little longer after a complete frame, so surplus bytes would show up
        // in this size.
        EXPECT_EQ(r.bytes.size(), s.size) << s.what;
    }

    // Program 4 under layout 2, then its results: the summary agrees with the table.
    port.Write({0x89, 0xA5, 0xC0, 0x00, 0x02});
    // The summary arrives unasked when the examination ends, while the table has to be requested.
    // Reading the summary first also makes sure that the examination is over before 0xE1 is sent.
    const Received summary = port.ReadReply();
    ASSERT_TRUE(Accepted<p::SummaryResults>(summary));
    EXPECT_EQ(summary.bytes.size(), 17u);
    port.Write({0xE1});
    const Received details = port.ReadReply();
    ASSERT_TRUE(Accepted<p::ResultDetails>(details));
    EXPECT_EQ(details.bytes.size(), 445u);
    // The reference points into details, which must outlive it; the assertion above has ruled out
    // a null pointer.
    const auto& table = *Accepted<p::ResultDetails>(details);
    EXPECT_EQ(table.Duration, 120);
    EXPECT_EQ(table.Entries, ProgramNumber(4).Stimuli);
    ExpectSummaryAgrees(table, *Accepted<p::SummaryResults>(summary));
    // Zero means that the simulator handled SIGTERM and exited by itself; death by the signal
    // would give 128 + 15 = 143.
    EXPECT_EQ(sim.process.Stop(), 0);
}

TEST(Simulator, TheSameSeedGivesTheSameResults) {
    auto examine = [](const char* seed) {
        Device sim({"--speed", "0", "--seed", seed});
        Port port(sim.Link());
        port.Write({0x93, 0xA3, 0xC0, 0x00, 0x02});
        // The summary is read and dropped, because a results request sent during the examination
        // would only be told that no details are available.
        port.ReadReply();
        port.Write({0xE1});
        return port.ReadReply().bytes;
    };
    const Bytes first = examine("11");
    // Checking for a full results frame first keeps two equal but empty or short replies from
    // passing as the same results.
    EXPECT_EQ(first.size(), 445u);
    EXPECT_EQ(examine("11"), first);
    EXPECT_NE(examine("12"), first);
}

TEST(Simulator, LogHoldsExactlyTheBytesWrittenInOrder) {
    Device sim({"--speed", "0"});
    Port port(sim.Link());
    // Every byte value, control characters included: the line must pass them untouched.
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    // Some of these bytes are requests and draw replies, which stay unread; the log alone is
    // examined.
    port.Write(all);

    // The log is written by another process, so the lines may appear some time after Write
    // returns.
    const std::vector<std::string> lines = LogOnceItHolds(sim.LogFile(), all.size());
    ASSERT_EQ(lines.size(), all.size());
    // One line per byte: seconds with six decimals, then two upper-case hex digits, as in
    // "1.250000 0x0C".
    const std::regex format(R"(([0-9]+\.[0-9]{6}) 0x([0-9A-F]{2}))");
    double before = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, format)) << lines[i];
        EXPECT_EQ(std::stoi(m[2], nullptr, 16), all[i]) << "line " << i;
        const double seconds = std::stod(m[1]);
        // Equal times are allowed, since neighbouring bytes may carry the same stamp.
        EXPECT_GE(seconds, before) << "line " << i;
        before = seconds;
    }
    EXPECT_EQ(sim.process.Stop(), 0) << "still serving after all that";
}

TEST(Simulator, AnExaminationTakesItsScaledTimeAndTheNeutralByteAbortsIt) {
    // Program 1 lasts 40 s; at 40 times the speed, one second.
    Device sim({"--speed", "40"});
    Port port(sim.Link());
    port.Write({0x00, 0x02});
    EXPECT_TRUE(Accepted<p::SummaryResults>(port.ReadReply()));

    port.Write({0x00, 0x02});
    // The 0x00 aborts the examination just started, and the 0xE1 then shows that it left no
    // results, not even those of the first one.
    port.Write({0x00, 0xE1});
    const Received aborted = port.ReadReply();
    EXPECT_EQ(aborted.outcome, p::FrameOutcome{p::DetailsUnavailable{}});
    // The wait is longer than the one second a full run would take, so a summary that was still
    // pending would arrive within it.
    EXPECT_EQ(port.ReadFor(1500ms).bytes, Bytes{}) << "an aborted examination sends no summary";
}

TEST(Simulator, WirePacingSpreadsAReplyOverItsTransmissionTime) {
    Device sim({"--speed", "0", "--wire"});
    Port port(sim.Link());
    port.Write({0x00, 0x0C});
    const Received r = port.ReadReply();
    ASSERT_TRUE(Accepted<p::ProgramDetails>(r));
    // 328 bytes at 9600 baud take about 340 ms; a lower bound holds on any machine.
    EXPECT_GE(r.last - r.first, 250ms);
    // A reply held back and then sent in one or two lumps could meet the time bound, but not this
    // count of separate reads.
    EXPECT_GT(r.reads, 10);
}

// What the reader should see under a fault, each value choosing its own checks in the switch
// below. Accepted means a good frame from the first byte, AfterOneStrayByte one that appears once
// the first byte is dropped, and NeverAFrame none from any starting point.
enum class Outcome { Accepted, AfterOneStrayByte, NeverAFrame, Nothing, HalfThenHangUp };

TEST(Simulator, EachFaultModeMisbehavesAsItSays) {
    struct Case {
        const char* fault;
        Bytes setup;  // sent first, its reply read and dropped
        Bytes request;
        Outcome outcome;
        // The kind of the accepted reply. For a stray byte, no value means that the refusal of
        // details is expected behind it, as that is an answer without a kind; the remaining
        // outcomes do not look at it.
        std::optional<p::ReplyKind> kind;
    };
    const Case cases[] = {
        {"chunked", {}, {0x00, 0x0C}, Outcome::Accepted, p::ReplyKind::ProgramDetails},
        {"chunked", {}, {0x00, 0x02}, Outcome::Accepted, p::ReplyKind::Summary},
        {"stray", {}, {0x00, 0x0C}, Outcome::AfterOneStrayByte, p::ReplyKind::ProgramDetails},
        {"stray", {}, {0xE1}, Outcome::AfterOneStrayByte, std::nullopt},
        {"garbage", {}, {0x00, 0x0C}, Outcome::NeverAFrame, std::nullopt},
        {"garbage", {}, {0x00, 0x02}, Outcome::NeverAFrame, std::nullopt},
        {"silence", {}, {0x00, 0x0C}, Outcome::Nothing, std::nullopt},
        {"silence", {}, {0x00, 0x02, 0xE1}, Outcome::Nothing, std::nullopt},
        {"other-kind", {}, {0x00, 0x0C}, Outcome::Accepted, p::ReplyKind::LayoutDetails},
        {"other-kind", {}, {0x00, 0x0E}, Outcome::Accepted, p::ReplyKind::ProgramDetails},
        {"other-kind", {}, {0x00, 0x02}, Outcome::Accepted, p::ReplyKind::ResultDetails},
        {"other-kind", {0x00, 0x02}, {0xE1}, Outcome::Accepted, p::ReplyKind::Summary},
        {"hangup", {}, {0x00, 0x0C}, Outcome::HalfThenHangUp, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " " + ::testing::PrintToString(c.request));
        // The fault is fixed on the command line, so each case needs a simulator of its own.
        Device sim({"--speed", "0", "--fault", c.fault});
        Port port(sim.Link());
        ASSERT_TRUE(port.IsOpen());
        // A results request has a table to answer with only after a finished examination, so that
        // case runs one first. Its reply is affected by the fault too, but nobody looks at it.
        if (!c.setup.empty()) {
            port.Write(c.setup);
            port.ReadReply();
        }
        port.Write(c.request);
        // Where no frame is expected, ReadReply would sit out its full 30 seconds unless the line
        // hung up, so those cases watch the line for half a second instead.
        const Received r = c.outcome == Outcome::Accepted ? port.ReadReply() : port.ReadFor(500ms);
        auto kind = [](const p::FrameOutcome& o) -> std::optional<p::ReplyKind> {
            if (const auto* reply = std::get_if<p::Reply>(&o))
                return p::KindOf(*reply);
            return std::nullopt;
        };
        switch (c.outcome) {
            case Outcome::Accepted:
                EXPECT_EQ(kind(r.outcome), c.kind);
                if (std::string(c.fault) == "chunked") {
                    EXPECT_GT(r.reads, 1) << "a chunked reply comes in pieces";
                }
                break;
            case Outcome::AfterOneStrayByte: {
                ASSERT_FALSE(r.bytes.empty());
                // The bytes as they came are not accepted, because a frame has to begin at the
                // first one; without the stray byte the rest must be whole.
                EXPECT_EQ(r.outcome, p::FrameOutcome{p::NothingYet{}});
                const Bytes rest(r.bytes.begin() + 1, r.bytes.end());
                const p::FrameOutcome after = p::AcceptFrame(p::FrameHolding(rest));
                if (c.kind) {
                    EXPECT_EQ(kind(after), c.kind);
                } else {
                    EXPECT_EQ(after, p::FrameOutcome{p::DetailsUnavailable{}});
                }
                break;
            }
            case Outcome::NeverAFrame:
                EXPECT_FALSE(r.bytes.empty());
                // Each byte is tried as the start of a frame, so a valid one hidden behind garbage
                // would be found as well.
                for (std::size_t from = 0; from < r.bytes.size(); ++from) {
                    const Bytes rest(r.bytes.begin() + long(from), r.bytes.end());
                    EXPECT_EQ(p::AcceptFrame(p::FrameHolding(rest)),
                              p::FrameOutcome{p::NothingYet{}})
                        << "a frame at offset " << from;
                }
                break;
            case Outcome::Nothing:
                EXPECT_EQ(r.bytes, Bytes{});
                // The log proves that the request arrived, so the empty answer is the fault at
                // work and not a lost write. For 0x00, 0x02, 0xE1 it must hold three lines.
                EXPECT_EQ(LogOnceItHolds(sim.LogFile(), c.request.size()).size(), c.request.size())
                    << "silent, not deaf";
                break;
            case Outcome::HalfThenHangUp:
                // Half of a 328-byte program reply is 164 bytes, after which the line has to go
                // away.
                EXPECT_EQ(r.bytes.size(), 328u / 2);
                EXPECT_TRUE(r.hungUp);
                EXPECT_TRUE(IsLink(sim.Link())) << "the name stays, for the device to come back";
                // The link can outlast its target, and the target may vanish a moment after the
                // hang-up is seen, hence the polling.
                EXPECT_TRUE(Eventually([&] { return !Exists(sim.Link()); }))
                    << "but the device behind it is gone";
                break;
        }
        EXPECT_EQ(sim.process.Stop(), 0) << sim.process.Stderr();
    }
}

TEST(Simulator, AfterAHangUpTheDeviceComesBackUnderTheSameName) {
    Device sim({"--speed", "0", "--fault", "hangup", "--return-after", "300"});
    {
        // The inner scope closes the dead descriptor before the returned device is opened under
        // the same name.
        Port port(sim.Link());
        port.Write({0x00, 0x0C});
        const Received r = port.ReadReply();
        EXPECT_TRUE(r.hungUp);
        EXPECT_EQ(r.outcome, p::FrameOutcome{p::NothingYet{}});
    }
    // The name alone proves nothing, as the link can dangle while the device is away; the message
    // tells when it is worth opening again.
    ASSERT_TRUE(sim.process.WaitForStderr("back as")) << sim.process.Stderr();
    ASSERT_TRUE(Exists(sim.Link()));

    Port port(sim.Link());
    ASSERT_TRUE(port.IsOpen());
    port.Write({0x00, 0x0C});
    EXPECT_TRUE(Accepted<p::ProgramDetails>(port.ReadReply())) << "whole replies from then on";
    EXPECT_EQ(sim.process.Stop(), 0);
    // The link made on the return has to be cleaned up just like the first one.
    EXPECT_FALSE(IsLink(sim.Link()));
}

// SIGUSR1 pulls the device out: the terminal closes at once, the device runs on, and it comes
// back under the same name with what it had to say.
TEST(Simulator, PulledOutItRunsOnAndSpeaksAfterTheReturn) {
    Device sim({"--speed", "20", "--unplug-for", "400"});  // program 1: 40 s, here 2 s
    {
        Port port(sim.Link());
        port.Write({0x00, 0x02});
        // Both bytes must be in the log before the signal is sent, or the pull could come before
        // the examination has started.
        ASSERT_TRUE(Eventually([&] { return LogLines(sim.LogFile()).size() == 2; }));
        sim.process.Signal(SIGUSR1);
        const Received r = port.ReadReply(5s);
        EXPECT_TRUE(r.hungUp) << "the line goes at once";
        // No bytes means that the pull came before the two seconds were up, so the summary was
        // still to be sent.
        EXPECT_TRUE(r.bytes.empty());
    }
    ASSERT_TRUE(sim.process.WaitForStderr("back as")) << sim.process.Stderr();
    Port port(sim.Link());
    ASSERT_TRUE(port.IsOpen());
    // No new start byte is written to this port, so a summary here can only belong to the
    // examination begun before the pull.
    EXPECT_TRUE(Accepted<p::SummaryResults>(port.ReadReply())) << "the examination ran on";
}

TEST(Simulator, AReplyCutByThePullIsSentAgainWhole) {
    Device sim({"--speed", "0", "--wire", "--unplug-for", "200"});
    {
        Port port(sim.Link());
        port.Write({0x00, 0x0C});
        // At 9600 baud some 58 of the 328 bytes fit into 60 ms. The two assertions below make sure
        // that the reply has begun and is not yet complete, without which the pull would cut
        // nothing.
        const Received head = port.ReadFor(60ms);  // a part of a reply that takes ~300 ms
        ASSERT_FALSE(head.bytes.empty());
        ASSERT_TRUE(std::holds_alternative<p::NothingYet>(head.outcome));
        sim.process.Signal(SIGUSR1);
    }
    ASSERT_TRUE(sim.process.WaitForStderr("back as")) << sim.process.Stderr();
    Port port(sim.Link());
    const Received r = port.ReadReply();
    EXPECT_TRUE(Accepted<p::ProgramDetails>(r));
    // The request is not repeated, so the device has to resend by itself. Going on from the cut
    // would give too few bytes, and sending twice too many.
    EXPECT_EQ(r.bytes.size(), p::FrameLength(p::ReplyKind::ProgramDetails)) << "once, whole";
}

TEST(Simulator, AStopSignalRemovesTheLink) {
    for (int sig : {SIGTERM, SIGINT}) {
        Device sim({});
        ASSERT_TRUE(Exists(sim.Link()));
        // A signal that killed the simulator would show as 143 for SIGTERM or 130 for SIGINT
        // instead of 0.
        EXPECT_EQ(sim.process.Stop(sig), 0) << strsignal(sig);
        // IsLink is needed here, since Exists would also be false for a dangling link left behind.
        EXPECT_FALSE(IsLink(sim.Link())) << strsignal(sig);
    }
}

TEST(Simulator, WithoutDirItUsesItsOwnFolder) {
    // A port number nothing else here uses, as this folder is shared with other runs.
    const fs::path link = fs::path(TARVOLIN_SIM_BINARY).parent_path() / "ports" / "COM917";
    // SimProcess is used directly because Device would add a --dir of its own. No temporary folder
    // is removed afterwards either, so the simulator itself has to take its link away.
    SimProcess sim({"--port", "COM917"});
    ASSERT_NE(sim.WaitUntilReady(), "") << sim.Stderr();
    EXPECT_TRUE(Exists(link));
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_FALSE(IsLink(link));
}

TEST(Simulator, RefusesToTakeOverALiveDeviceButReplacesAStaleLink) {
    Device first({});
    ASSERT_TRUE(Exists(first.Link()));
    // The target of the link is remembered so that a silent replacement by the second simulator
    // would be noticed, even though the name stays the same.
    const fs::path live = fs::read_symlink(first.Link());

    SimProcess second({"--port", "COM1", "--dir", first.dir.Path().string()});
    // Wait has no time limit, so this relies on the second simulator giving up by itself.
    EXPECT_NE(second.Wait(), 0);
    EXPECT_NE(second.Stderr().find(first.Link().string()), std::string::npos);
    EXPECT_EQ(fs::read_symlink(first.Link()), live) << "the first device keeps its port";
    Port port(first.Link());
    port.Write({0x00, 0x0E});
    EXPECT_TRUE(Accepted<p::LayoutDetails>(port.ReadReply()));

    // A plain file in the map is somebody's; it is left alone too.
    std::ofstream(first.dir.Path() / "ports" / "COM2") << "mine";
    SimProcess third({"--port", "COM2", "--dir", first.dir.Path().string()});
    EXPECT_NE(third.Wait(), 0);
    // Had the simulator taken the name over, a link would now stand in place of the plain file.
    EXPECT_FALSE(IsLink(first.dir.Path() / "ports" / "COM2"));

    // A link whose device is gone (a simulator that was killed) is taken over.
    fs::create_symlink(first.dir.Path() / "gone", first.dir.Path() / "ports" / "COM3");
    SimProcess fourth({"--port", "COM3", "--dir", first.dir.Path().string()});
    ASSERT_NE(fourth.WaitUntilReady(), "") << fourth.Stderr();
    EXPECT_TRUE(Exists(first.dir.Path() / "ports" / "COM3"));
    EXPECT_EQ(fourth.Stop(), 0);
}

TEST(Simulator, RefusesBadArgumentsWithAMessage) {
    // Each list must be refused on its own. Some are wrong only in context: --return-after with a
    // number is accepted next to --fault hangup, but not alone.
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "COM0"},
        {"--port", "COM01"},
        {"--port", "COM1000"},
        {"--port", "com1"},
        {"--port", "COM1 "},
        {"--port", "../COM1"},
        {"--port", ""},
        {"--port"},
        {"--speed", "-1"},
        {"--speed", "fast"},
        {"--speed", "nan"},
        {"--speed", "1e-300"},
        {"--seed", "-3"},
        {"--fault", "flaky"},
        {"--return-after", "5"},
        {"--fault", "hangup", "--return-after", "x"},
        {"--unplug-for", "-1"},
        {"--dir", "/nonexistent/folder"},
        {"--log", "/nonexistent/folder/log"},
        {"--frobnicate"},
    };
    for (const auto& args : cases) {
        TempDir dir;
        std::vector<std::string> all = args;
        // The folder is added only where the case names none, so the case with a bad --dir keeps
        // its own value.
        if (std::find(all.begin(), all.end(), "--dir") == all.end())
            all.insert(all.end(), {"--dir", dir.Path().string()});
        SimProcess sim(all);
        EXPECT_NE(sim.Wait(), 0) << ::testing::PrintToString(args);
        EXPECT_NE(sim.Stderr(), "") << ::testing::PrintToString(args);
        // Standard output is kept for the ready line, so a refusal must leave it empty and explain
        // itself on stderr.
        EXPECT_EQ(sim.Stdout(), "") << ::testing::PrintToString(args);
        // A refusal must come before anything is created, so not even the ports folder may be
        // there.
        EXPECT_FALSE(fs::exists(dir.Path() / "ports")) << ::testing::PrintToString(args);
    }
}

TEST(Simulator, HelpNamesEveryOptionAndFaultMode) {
    SimProcess sim({"--help"});
    // The output is read only after the exit, so the help text has to fit into the pipe's buffer
    // or the simulator would block while writing it.
    EXPECT_EQ(sim.Wait(), 0);
    const std::string text = sim.Stdout();
    // This list is kept by hand: a new option or fault mode is checked only once its word is added
    // here.
    for (const char* word : {"--port", "--dir", "--speed", "--seed", "--wire", "--log", "--fault",
                             "chunked", "stray", "garbage", "silence", "other-kind", "hangup",
                             "--return-after", "--unplug-for", "SIGUSR1"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace tarvolin::sim::testing
