// The reply loop and its reader thread, fed by a real pseudo-terminal playing the device.

#include <gtest/gtest.h>

#include <time.h>

#include <memory>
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
using protocol::Reply;
using testing::Bytes;
using testing::PseudoTerminal;

std::vector<protocol::StimulusEntry> SomeEntries(std::size_t count) {
    std::vector<protocol::StimulusEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back({static_cast<std::uint8_t>(i / 2), static_cast<std::uint8_t>(i * 7 % 100),
                           static_cast<std::uint8_t>(1u << (i % 5))});
    }
    return entries;
}

std::vector<Reply> OneOfEachKind() {
    protocol::ResultDetails results{90, SomeEntries(100), {}};
    for (std::size_t i = 0; i < 100; ++i)
        results.Reactions.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 240 + i % 4 : i));
    return {protocol::SummaryResults{35, 7, 150, 10, 1, 2, 3, 4, 5},
            protocol::ProgramDetails{60, SomeEntries(106)}, results,
            protocol::LayoutDetails{{0x0F, 0x00, 0x05, 0x0A, 0x01}}};
}

const Reply kSummary = protocol::SummaryResults{35, 7, 150, 10, 1, 2, 3, 4, 5};

double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The share of one core this process uses while the test thread sleeps for `span`.
double CpuShareWhileIdle(std::chrono::milliseconds span) {
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(span);
    return (ProcessCpuSeconds() - before) / (static_cast<double>(span.count()) / 1000.0);
}

// A busy poll would use a whole core; waiting in the OS uses next to nothing.
constexpr double kIdleCpuShareLimit = 0.3;

class ReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.MapPort("COM1", pty.Path());
        link = std::make_unique<TSeriall>();
        link->SetHomeFolder(home.Path());
        link->SetWindow(&window);
        ASSERT_TRUE(link->OpenPort("COM1", false));
        link->ResetFrame();
    }
    void TearDown() override {
        // Readers left running by a failed assertion must not hang the test.
        link->RequestStop();
        readers.clear();
    }

    TReadCom& StartReader() {
        readers.push_back(std::make_unique<TReadCom>(*link, ui.Poster(), handler));
        return *readers.back();
    }
    void StopReaders() {
        link->RequestStop();
        readers.clear();
    }
    // Waits for the reader's hand-over and runs it on "the UI thread".
    void ReceiveOne() {
        ASSERT_TRUE(ui.WaitPosted());
        EXPECT_EQ(ui.Drain(), 1);
    }

    testing::TempHome home;
    PseudoTerminal pty;
    testing::RecordingWindow window;
    testing::RecordingHandler handler;
    testing::UiQueue ui;
    std::unique_ptr<TSeriall> link;
    std::vector<std::unique_ptr<TReadCom>> readers;
};

TEST_F(ReceiverTest, AReplySplitAnywhereIsAcceptedOnlyAfterItsLastByte) {
    for (const Reply& reply : OneOfEachKind()) {
        const Bytes wire = EncodeReply(reply);
        for (std::size_t split = 1; split < wire.size(); ++split) {
            SCOPED_TRACE(::testing::Message()
                         << "kind " << int(protocol::KindOf(reply)) << " split " << split);
            link->ResetFrame();
            pty.Send(Bytes(wire.begin(), wire.begin() + static_cast<long>(split)));
            ASSERT_TRUE(pty.WaitQueued(static_cast<int>(split)));
            StartReader();
            ASSERT_TRUE(pty.WaitQueued(0));
            std::this_thread::sleep_for(3ms);  // past the pause after a chunk and the test
            EXPECT_EQ(ui.Pending(), 0u) << "accepted before the last byte";
            pty.Send(Bytes(wire.begin() + static_cast<long>(split), wire.end()));
            ReceiveOne();
            readers.clear();  // ended by itself
            ASSERT_FALSE(handler.replies.empty());
            EXPECT_EQ(handler.replies.back(), reply);
            EXPECT_EQ(handler.frames.back(), wire) << "the accepted bytes, exactly";
            handler.replies.clear();
        }
    }
}

TEST_F(ReceiverTest, AReplyTrickledByteByByteIsAssembledInOrder) {
    for (const Reply& reply : OneOfEachKind()) {
        link->ResetFrame();
        StartReader();
        const Bytes wire = EncodeReply(reply);
        for (std::uint8_t b : wire)
            pty.Send({b});
        ReceiveOne();
        readers.clear();
        ASSERT_EQ(handler.replies.size(), 1u);
        EXPECT_EQ(handler.replies[0], reply);
        handler.replies.clear();
    }
}

TEST_F(ReceiverTest, TheBytesHandedOverAreTheFrameAloneNotWhatFollowsIt) {
    for (const Reply& reply : OneOfEachKind()) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(protocol::KindOf(reply)));
        handler.frames.clear();
        link->ResetFrame();
        const Bytes wire = EncodeReply(reply);
        Bytes withTail = wire;
        withTail.insert(withTail.end(), {0x42, 0x43, 0x44});
        pty.Send(withTail);
        ASSERT_TRUE(pty.WaitQueued(static_cast<int>(withTail.size())));
        StartReader();
        ReceiveOne();
        readers.clear();
        ASSERT_EQ(handler.frames.size(), 1u);
        EXPECT_EQ(handler.frames[0].size(), protocol::FrameLength(protocol::KindOf(reply)));
        EXPECT_EQ(handler.frames[0], wire);
    }
}

TEST_F(ReceiverTest, AStopWithAnEmptyQueueEndsTheReader) {
    TReadCom& reader = StartReader();
    std::this_thread::sleep_for(20ms);  // let it settle into its wait
    EXPECT_FALSE(reader.Finished());
    link->RequestStop();
    readers.clear();  // joins
    EXPECT_EQ(ui.Pending(), 0u);
    EXPECT_TRUE(link->StopRequested());
}

TEST_F(ReceiverTest, SilenceAndNoPortCostNoCpu) {
    StartReader();
    EXPECT_LT(CpuShareWhileIdle(300ms), kIdleCpuShareLimit) << "silent line";
    link->OpenPort("COM9", false);  // no port at all under the loop
    EXPECT_LT(CpuShareWhileIdle(300ms), kIdleCpuShareLimit) << "no port";
    // A device that is no terminal: always "readable", never a count.
    home.MapPort("COM4", "/dev/null");
    ASSERT_TRUE(link->OpenPort("COM4", false));
    EXPECT_LT(CpuShareWhileIdle(300ms), kIdleCpuShareLimit) << "no terminal";
    EXPECT_FALSE(readers.back()->Finished());
    StopReaders();
}

TEST_F(ReceiverTest, AReplyLeftQueuedAfterACancelIsStoredFromIndexZeroByTheNextReader) {
    StartReader();
    StopReaders();
    const Bytes wire = EncodeReply(kSummary);
    pty.Send(wire);
    ASSERT_TRUE(pty.WaitQueued(static_cast<int>(wire.size()))) << "nobody read it";
    link->ResetFrame();
    StartReader();
    ReceiveOne();
    ASSERT_EQ(handler.replies.size(), 1u);
    EXPECT_EQ(handler.replies[0], kSummary);
}

TEST_F(ReceiverTest, AHangUpMidFrameNeitherCrashesNorSpinsAndAReopenWorks) {
    const Bytes wire = EncodeReply(kSummary);
    // Queued before the reader starts, so "queue empty" below means "read by the reader".
    pty.Send(Bytes(wire.begin(), wire.begin() + 8));
    ASSERT_TRUE(pty.WaitQueued(8));
    TReadCom& reader = StartReader();
    ASSERT_TRUE(pty.WaitQueued(0));
    pty.HangUp();
    EXPECT_LT(CpuShareWhileIdle(300ms), kIdleCpuShareLimit);
    EXPECT_FALSE(reader.Finished());
    EXPECT_EQ(ui.Pending(), 0u);

    // The device comes back as a new line behind the same name: the link opens it by itself,
    // and the half frame from before the gap is dropped, so the reply after it is taken whole.
    PseudoTerminal back;
    home.MapPort("COM1", back.Path());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!link->PortOpen() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(link->PortOpen()) << "not found again";
    back.Send(wire);
    ReceiveOne();
    ASSERT_EQ(handler.replies.size(), 1u);
    EXPECT_EQ(handler.replies[0], kSummary);
    EXPECT_TRUE(window.errorBoxes.empty());

    // Picking the port again still works, and the next request is read as before.
    ASSERT_TRUE(link->OpenPort("COM1", true));
    EXPECT_TRUE(window.errorBoxes.empty());
    readers.clear();
    link->ResetFrame();
    StartReader();
    back.Send(wire);
    ReceiveOne();
    ASSERT_EQ(handler.replies.size(), 2u);
    EXPECT_EQ(handler.replies[1], kSummary);
}

TEST_F(ReceiverTest, AStopEndsAReaderOnAHungUpLine) {
    StartReader();
    pty.HangUp();
    std::this_thread::sleep_for(30ms);
    StopReaders();
    EXPECT_EQ(ui.Pending(), 0u);
}

TEST_F(ReceiverTest, AFloodNeverWritesPastTheFrame) {
    Bytes flood(5000);
    for (std::size_t i = 0; i < flood.size(); ++i)
        flood[i] = static_cast<std::uint8_t>(i * 37 + 11);
    flood[0] = 0x00;  // never a header
    StartReader();
    pty.Send(flood);  // blocks while the line is full: the reader keeps reading
    ASSERT_TRUE(pty.WaitQueued(0));
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(pty.WaitQueued(0));
    StopReaders();
    EXPECT_EQ(ui.Pending(), 0u);
    EXPECT_TRUE(std::equal(link->Frame().begin(), link->Frame().end(), flood.begin()));

    // The link around the frame is intact and the next request works.
    ::tcflush(pty.Slave(), TCIFLUSH);
    window = {};
    EXPECT_TRUE(link->OpenPort("COM1", false));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"buttons on"}));
    EXPECT_EQ(link->PortName(), "COM1");
    link->ResetFrame();
    StartReader();
    pty.Send(EncodeReply(kSummary));
    ReceiveOne();
    ASSERT_EQ(handler.replies.size(), 1u);
}

TEST_F(ReceiverTest, TheFirstReaderHasEndedBeforeTheSecondStarts) {
    TReadCom& first = StartReader();
    std::this_thread::sleep_for(10ms);
    link->RequestStop();
    for (int i = 0; i < 10000 && !first.Finished(); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(first.Finished());
    link->ResetFrame();
    StartReader();
    EXPECT_FALSE(link->StopRequested()) << "a reader clears the stop request";
    pty.Send(EncodeReply(kSummary));
    ReceiveOne();
    EXPECT_EQ(handler.replies.size(), 1u);
}

TEST_F(ReceiverTest, AnAcceptedFrameIsConsumedAndNeverAcceptedAgain) {
    pty.Send(EncodeReply(kSummary));
    StartReader();
    ReceiveOne();
    readers.clear();
    ASSERT_EQ(handler.replies.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<protocol::NothingYet>(protocol::AcceptFrame(link->Frame())));
    EXPECT_EQ(link->Frame()[0], 99);

    // A later reader started without a reset (a second press inside the first's pause).
    pty.Send({0x00});
    ASSERT_TRUE(pty.WaitQueued(1));
    StartReader();
    ASSERT_TRUE(pty.WaitQueued(0));
    std::this_thread::sleep_for(5ms);
    StopReaders();
    EXPECT_EQ(ui.Drain(), 0);
    EXPECT_EQ(handler.replies.size(), 1u);
}

TEST_F(ReceiverTest, DetailsUnavailableIsReportedOnceAndTheReaderGoesOn) {
    TReadCom& reader = StartReader();
    pty.Send(protocol::EncodeDetailsUnavailable());
    ReceiveOne();
    EXPECT_EQ(handler.unavailable, 1);
    for (int i = 0; i < 5; ++i) {
        pty.Send({0x00});
        ASSERT_TRUE(pty.WaitQueued(0));
    }
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(reader.Finished());
    StopReaders();
    ui.Drain();
    EXPECT_EQ(handler.unavailable, 1);
    EXPECT_TRUE(handler.replies.empty());
}

TEST_F(ReceiverTest, AReplyPostedByAReaderToldToStopIsDropped) {
    pty.Send(EncodeReply(kSummary));
    StartReader();
    ASSERT_TRUE(ui.WaitPosted());
    link->RequestStop();  // the examiner cancelled before the UI ran the hand-over
    readers.clear();
    EXPECT_EQ(ui.Drain(), 1);
    EXPECT_TRUE(handler.replies.empty());

    // A stop before the reader started does not touch that reader's hand-over.
    link->ResetFrame();
    StartReader();
    pty.Send(EncodeReply(kSummary));
    ReceiveOne();
    EXPECT_EQ(handler.replies.size(), 1u);
}

TEST_F(ReceiverTest, PostedCallsAreSafeAfterTheReaderAndTheLinkAreGone) {
    pty.Send(EncodeReply(kSummary));
    StartReader();
    ASSERT_TRUE(ui.WaitPosted());
    readers.clear();
    link.reset();
    EXPECT_EQ(ui.Drain(), 1);
    EXPECT_EQ(handler.replies.size(), 1u);
    link = std::make_unique<TSeriall>();  // for TearDown
    link->SetHomeFolder(home.Path());
}

TEST_F(ReceiverTest, TheReaderFollowsThePortPickedWhileItWaits) {
    PseudoTerminal other;
    home.MapPort("COM2", other.Path());
    StartReader();
    std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(link->OpenPort("COM2", true));
    other.Send(EncodeReply(kSummary));
    ReceiveOne();
    EXPECT_EQ(handler.replies.size(), 1u);
}

TEST_F(ReceiverTest, WritesGoThroughWhileAReaderWaits) {
    StartReader();
    Bytes sent;
    for (int i = 0; i < 64; ++i) {
        sent.push_back(static_cast<std::uint8_t>(i * 5));
        EXPECT_TRUE(link->SendByte(sent.back()));
    }
    EXPECT_EQ(pty.Receive(sent.size()), sent);
    StopReaders();
}

}  // namespace
}  // namespace tarvolin::link
