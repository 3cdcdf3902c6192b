// What START drops before its request goes out, on a real pseudo-terminal: a late reply that
// waits in the queue, one still coming down the line, a line that never stops, and more than
// a frame.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "link/ReadCom.h"
#include "link/Seriall_Unit.h"
#include "link/StaleInput.h"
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

const Reply kOldSummary = protocol::SummaryResults{35, 7, 150, 10, 1, 2, 3, 4, 5};
const Reply kNewSummary = protocol::SummaryResults{41, 12, 90, 20, 0, 1, 0, 2, 0};

Reply LongResults() {
    protocol::ResultDetails results{90, {}, {}};
    for (std::size_t i = 0; i < 100; ++i) {
        results.Entries.push_back({static_cast<std::uint8_t>(i / 2),
                                   static_cast<std::uint8_t>(i * 7 % 100),
                                   static_cast<std::uint8_t>(1u << (i % 5))});
        results.Reactions.push_back(static_cast<std::uint8_t>(20 + i % 50));
    }
    return results;
}

class StaleInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.MapPort("COM1", pty.Path());
        link = std::make_unique<TSeriall>();
        link->SetHomeFolder(home.Path());
        link->SetWindow(&window);
        ASSERT_TRUE(link->OpenPort("COM1", false));
    }
    void TearDown() override {
        link->RequestStop();
        reader.reset();
    }

    // As START runs it: steps with a moment between them, where the window serves events.
    StaleInputDiscard Discard() {
        StaleInputDiscard discard;
        while (!discard.Step(*link))
            std::this_thread::sleep_for(1ms);
        return discard;
    }

    // START's request goes out, a reader starts, and the device sends `reply`: what the
    // reader hands over.
    std::vector<Reply> ReplyToTheNextRequest(const Reply& reply) {
        link->ResetFrame();
        reader = std::make_unique<TReadCom>(*link, ui.Poster(), handler);
        pty.Send(EncodeReply(reply));
        EXPECT_TRUE(ui.WaitPosted());
        ui.Drain();
        return handler.replies;
    }

    testing::TempHome home;
    PseudoTerminal pty;
    testing::RecordingWindow window;
    testing::RecordingHandler handler;
    testing::UiQueue ui;
    std::unique_ptr<TSeriall> link;
    std::unique_ptr<TReadCom> reader;
};

TEST_F(StaleInputTest, ALateReplyWaitingInTheQueueIsDroppedAndKept) {
    const Bytes late = EncodeReply(kOldSummary);
    pty.Send(late);
    ASSERT_TRUE(pty.WaitQueued(static_cast<int>(late.size())));
    const StaleInputDiscard discard = Discard();
    EXPECT_EQ(discard.Bytes(), late);
    EXPECT_EQ(discard.Dropped(), late.size());
    EXPECT_EQ(ReplyToTheNextRequest(kNewSummary), std::vector<Reply>{kNewSummary});
}

// A long reply is halfway down the line when START is pressed. Dropping only what has
// arrived would leave the rest at the start of the new frame, and the new reply could never
// be read; the discard waits until the whole of it has come, pauses inside it included.
TEST_F(StaleInputTest, AReplyStillOnItsWayIsDroppedWhole) {
    const Bytes late = EncodeReply(LongResults());
    std::atomic<bool> allSent{false};
    std::thread device([&] {
        for (std::size_t i = 0; i < late.size(); ++i) {
            pty.Send({late[i]});
            // About 9600 baud, with the pauses a USB adapter or a chunked reply makes.
            std::this_thread::sleep_for(i % 150 == 149 ? 16ms : 1ms);
        }
        allSent = true;
    });
    while (pty.Queued() < 100)
        std::this_thread::sleep_for(1ms);
    const StaleInputDiscard discard = Discard();
    const bool endedAfterTheLastByte = allSent;
    device.join();
    EXPECT_TRUE(endedAfterTheLastByte);
    EXPECT_EQ(discard.Bytes(), late);
    EXPECT_EQ(pty.Queued(), 0);
    EXPECT_EQ(ReplyToTheNextRequest(kNewSummary), std::vector<Reply>{kNewSummary});
}

TEST_F(StaleInputTest, AQuietLineLosesNothing) {
    const StaleInputDiscard discard = Discard();
    EXPECT_TRUE(discard.Bytes().empty());
    EXPECT_EQ(discard.Dropped(), 0u);
    EXPECT_EQ(ReplyToTheNextRequest(kNewSummary), std::vector<Reply>{kNewSummary});
}

TEST_F(StaleInputTest, MoreThanAFrameIsDroppedButOnlyAFrameKept) {
    Bytes flood(1500);
    for (std::size_t i = 0; i < flood.size(); ++i)
        flood[i] = static_cast<std::uint8_t>(i * 13 + 5);
    pty.Send(flood);
    ASSERT_TRUE(pty.WaitQueued(static_cast<int>(flood.size())));
    const StaleInputDiscard discard = Discard();
    EXPECT_EQ(discard.Dropped(), flood.size());
    EXPECT_EQ(discard.Bytes(), Bytes(flood.begin(), flood.begin() + protocol::kFrameSize));
}

// A line that never falls quiet does not hold START for good.
TEST_F(StaleInputTest, AChatteringLineEndsTheDiscardAnyway) {
    std::atomic<bool> stop{false};
    std::thread device([&] {
        while (!stop) {
            pty.Send({0x55});
            std::this_thread::sleep_for(5ms);
        }
    });
    StaleInputDiscard discard;
    const auto limit = std::chrono::steady_clock::now() + 20s;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < limit) {
        ended = discard.Step(*link);
        std::this_thread::sleep_for(1ms);
    }
    stop = true;
    device.join();
    EXPECT_TRUE(ended);
    EXPECT_GT(discard.Dropped(), 0u);
}

TEST_F(StaleInputTest, NoPortNoInput) {
    link->OpenPort("COM9", false);
    const StaleInputDiscard discard = Discard();
    EXPECT_EQ(discard.Dropped(), 0u);
}

}  // namespace
}  // namespace tarvolin::link
