/*
 * Encodes sample replies to wire bytes, lays them in a frame and checks what AcceptFrame makes of
 * it: a reply, a notice that details are unavailable, or nothing yet. Most tests start from a
 * valid encoding and spoil one thing, such as the length, a header byte, a marker or the count.
 * Since the receiver may ask after any chunk, an incomplete or damaged frame has to give
 * NothingYet rather than an error or a partial reply.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/Frame.h"
#include "protocol/FrameBuilder.h"
#include "protocol/ResultTexts.h"

namespace tarvolin::protocol {
namespace {

// The fields follow different patterns, so entries that are swapped or shifted do not compare
// equal: entry 3 is {1, 21, 8} and entry 15 is {7, 5, 1}.
std::vector<StimulusEntry> SomeEntries(std::size_t count) {
    std::vector<StimulusEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back({static_cast<std::uint8_t>(i / 2), static_cast<std::uint8_t>(i * 7 % 100),
                           static_cast<std::uint8_t>(1u << (i % 5))});
    }
    return entries;
}

// Adds one reaction per entry, numbered from 20 upwards, so both lists have the same length as a
// decoded reply must.
ResultDetails SomeResults(std::size_t count) {
    ResultDetails r{90, SomeEntries(count), {}};
    for (std::size_t i = 0; i < count; ++i)
        r.Reactions.push_back(static_cast<ReactionCode>(i + 20));
    return r;
}

// Built once and shared by the tests. Besides ordinary replies it holds the edges: a program with
// no entries, and results with 100, the most a frame gives back.
const std::vector<Reply>& SampleReplies() {
    static const std::vector<Reply> replies = {
        SummaryResults{35, 21, 80, 17, 1, 2, 3, 4, 5},
        ProgramDetails{40, SomeEntries(12)},
        ProgramDetails{0, {}},
        ResultDetails{SomeResults(3)},
        ResultDetails{SomeResults(100)},
        LayoutDetails{{0x0E, 0x0F, 0x0F, 0x0F, 0x0F}},
    };
    return replies;
}

// The kind's number, used only to tell the replies apart in failure messages.
std::string Name(const Reply& reply) {
    return std::to_string(static_cast<int>(KindOf(reply)));
}

TEST(AcceptFrame, EachKindIsAcceptedOnlyOnceItsLastByteHasArrived) {
    for (const Reply& reply : SampleReplies()) {
        SCOPED_TRACE(Name(reply));
        WireBytes bytes = EncodeReply(reply);
        EXPECT_EQ(AcceptFrame(FrameHolding(bytes)), FrameOutcome{reply});
        // Every prefix, not only the last byte missing: the receiver asks after every chunk.
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            WireBytes prefix(bytes.begin(), bytes.begin() + static_cast<long>(length));
            ASSERT_EQ(AcceptFrame(FrameHolding(prefix)), FrameOutcome{NothingYet{}}) << length;
        }
    }
}

TEST(AcceptFrame, AStrayByteBeforeAFrameIsNeverAccepted) {
    for (const Reply& reply : SampleReplies()) {
        // 0x63 is 99, which with 0xFF is what ResetFrame fills a frame with, so a stray byte that
        // looks like an empty frame is covered too.
        for (std::uint8_t stray : {0x00, 0xFF, 0x63}) {
            WireBytes bytes = EncodeReply(reply);
            bytes.insert(bytes.begin(), stray);
            EXPECT_EQ(AcceptFrame(FrameHolding(bytes)), FrameOutcome{NothingYet{}})
                << Name(reply) << " after " << int(stray);
        }
    }
}

TEST(AcceptFrame, ResetPatternIsNeverAccepted) {
    Frame frame{};
    // Zero is neither of the two fill values, so each byte the reset writes can be told from one
    // it leaves alone. The checks sit on both sides of each border: 500/501 and 696/697.
    frame.fill(0);
    ResetFrame(frame);
    EXPECT_EQ(frame[0], 99);
    EXPECT_EQ(frame[500], 99);
    EXPECT_EQ(frame[501], 255);
    EXPECT_EQ(frame[696], 255);
    EXPECT_EQ(frame[697], 0);  // the tail is left as it was
    EXPECT_EQ(AcceptFrame(frame), FrameOutcome{NothingYet{}});
}

// A reset over an accepted frame must make it unacceptable, whatever kind it was.
TEST(AcceptFrame, ResetOverAnAcceptedFrameLeavesNothing) {
    for (const Reply& reply : SampleReplies()) {
        Frame frame = FrameHolding(EncodeReply(reply));
        ResetFrame(frame);
        EXPECT_EQ(AcceptFrame(frame), FrameOutcome{NothingYet{}}) << Name(reply);
    }
}

TEST(AcceptFrame, DetailsUnavailableIsReportedNeverAccepted) {
    WireBytes bytes = EncodeDetailsUnavailable();
    ASSERT_EQ(bytes.size(), 9u);
    EXPECT_EQ(AcceptFrame(FrameHolding(bytes)), FrameOutcome{DetailsUnavailable{}});
    // Whatever follows, it stays unavailable: the same reader can accept nothing more.
    WireBytes longer = bytes;
    // The first nine bytes of a results reply are replaced by the notice, so everything after them
    // is valid results data in its usual place.
    const WireBytes results = EncodeReply(SomeResults(3));
    longer.insert(longer.end(), results.begin() + 9, results.end());
    EXPECT_EQ(AcceptFrame(FrameHolding(longer)), FrameOutcome{DetailsUnavailable{}});
    // One byte short, the notice is no longer recognised: it needs all nine, as a reply needs its
    // last byte.
    bytes.pop_back();
    EXPECT_EQ(AcceptFrame(FrameHolding(bytes)), FrameOutcome{NothingYet{}});
}

TEST(AcceptFrame, HeaderAndMarkersMustMatchExactly) {
    const WireBytes summary = EncodeReply(SummaryResults{1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Flipping the lowest bit is the smallest possible change. Offset 4 is left out here because
    // the loop below tries whole values for it.
    for (std::size_t offset : {0u, 1u, 2u, 3u, 5u, 15u, 16u}) {
        WireBytes bad = summary;
        bad[offset] ^= 0x01;
        EXPECT_EQ(AcceptFrame(FrameHolding(bad)), FrameOutcome{NothingYet{}}) << offset;
    }
    // Apart from 0 and 255, these are the direct neighbours of 25, 50, 101 and 201, so a kind
    // accepted by range and not by exact value would be caught.
    for (std::uint8_t kind : {0, 24, 26, 49, 51, 100, 102, 200, 202, 255}) {
        WireBytes bad = summary;
        bad[4] = kind;
        EXPECT_EQ(AcceptFrame(FrameHolding(bad)), FrameOutcome{NothingYet{}}) << int(kind);
    }
    const WireBytes results = EncodeReply(SomeResults(2));
    // Only two entries are encoded, yet offsets up to 443 matter: these markers stand at fixed
    // places however many entries there are.
    for (std::size_t offset : {6u, 7u, 8u, 335u, 336u, 337u, 338u, 339u, 340u, 441u, 442u, 443u}) {
        WireBytes bad = results;
        bad[offset] ^= 0x01;
        EXPECT_EQ(AcceptFrame(FrameHolding(bad)), FrameOutcome{NothingYet{}}) << offset;
    }
}

TEST(AcceptFrame, KindOfReplyFollowsTheFrameNotTheRequest) {
    // The decoder knows no request: a summary is a summary, whatever was asked.
    for (const Reply& reply : SampleReplies()) {
        const FrameOutcome outcome = AcceptFrame(FrameHolding(EncodeReply(reply)));
        ASSERT_TRUE(std::holds_alternative<Reply>(outcome));
        EXPECT_EQ(KindOf(std::get<Reply>(outcome)), KindOf(reply));
    }
}

TEST(AcceptFrame, LayoutRowsMarkClearBits) {
    const FrameOutcome outcome =
        AcceptFrame(FrameHolding(EncodeReply(LayoutDetails{{0x0E, 0x0F, 0x0F, 0x0F, 0x0F}})));
    const auto& layout = std::get<LayoutDetails>(std::get<Reply>(outcome));
    // 0x0E is binary 1110, with one clear bit, and the four rows of 0x0F have none among their low
    // four bits. Counting clear bits over columns 1 to 4 therefore gives 1.
    int marked = 0;
    for (int row = 0; row < 5; ++row) {
        for (int column = 1; column <= 4; ++column) {
            marked += LayoutBit(layout.Rows[static_cast<std::size_t>(row)], column) ? 0 : 1;
        }
    }
    EXPECT_EQ(marked, 1);
}

// Counts past the frame's room are limited to it and nothing past 703 is read.
TEST(AcceptFrame, CountsAtAndOverTheRoom) {
    const struct {
        ReplyKind kind;
        std::uint8_t count;
        std::size_t expected;
    } cases[] = {
        {ReplyKind::ProgramDetails, 106, 106}, {ReplyKind::ProgramDetails, 107, 106},
        {ReplyKind::ProgramDetails, 255, 106}, {ReplyKind::ResultDetails, 100, 100},
        {ReplyKind::ResultDetails, 101, 100},  {ReplyKind::ResultDetails, 106, 100},
        {ReplyKind::ResultDetails, 255, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + "/" + std::to_string(c.count));
        WireBytes bytes = c.kind == ReplyKind::ProgramDetails
                              ? EncodeReply(ProgramDetails{1, SomeEntries(106)})
                              : EncodeReply(SomeResults(100));
        // The frame is encoded full and only its count byte is then overwritten, at offset 6 for a
        // program and 15 for results. The entries beyond the limit would have to come from other
        // bytes, so 107 must give 106, and for results 101 must give 100.
        bytes[c.kind == ReplyKind::ProgramDetails ? 6 : 15] = c.count;
        const FrameOutcome outcome = AcceptFrame(FrameHolding(bytes));
        ASSERT_TRUE(std::holds_alternative<Reply>(outcome));
        const Reply& reply = std::get<Reply>(outcome);
        if (c.kind == ReplyKind::ProgramDetails) {
            EXPECT_EQ(std::get<ProgramDetails>(reply).Count(), c.expected);
        } else {
            const auto& details = std::get<ResultDetails>(reply);
            EXPECT_EQ(details.Count(), c.expected);
            // The reactions have to be cut to the same number as the entries, since the two lists
            // belong together by position.
            EXPECT_EQ(details.Reactions.size(), c.expected);
        }
    }
}

}  // namespace
}  // namespace tarvolin::protocol
