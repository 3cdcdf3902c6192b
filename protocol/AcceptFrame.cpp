/*
 * Decides whether a receive buffer holds a complete reply and decodes it into a record.
 * AcceptFrame checks the common header, then picks the layout by the kind byte, and builds a
 * record only when that kind's closing marker is in place. A partly filled buffer therefore gives
 * NothingYet and can be tried again as more bytes arrive. ResetFrame has to run between replies,
 * because its fill value is what keeps old markers from matching.
 */
#include <algorithm>

#include "protocol/Frame.h"

namespace tarvolin::protocol {
namespace {

constexpr std::uint8_t FF = 0xFF;

// Does no bounds check, so offset plus pattern length must stay inside the frame. The furthest use
// here ends at index 444.
bool Holds(const Frame& frame, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
    return std::equal(bytes.begin(), bytes.end(), frame.begin() + static_cast<long>(offset));
}

// Entry i takes three bytes from offset + 3 * i. The caller must limit count first: 106 entries
// from offset 8 end at index 325, just before the program marker at 326.
std::vector<StimulusEntry> Entries(const Frame& frame, std::size_t offset, std::size_t count) {
    std::vector<StimulusEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = offset + 3 * i;
        entries.push_back({frame[at], frame[at + 1], frame[at + 2]});
    }
    return entries;
}

FrameOutcome ResultDetailsFrom(const Frame& frame) {
    // This short form ends at byte 8 and has no later markers. It must be tested first, since the
    // check below would answer NothingYet for it.
    if (Holds(frame, 5, {FF, FF, 0x00, 0x00}))
        return DetailsUnavailable{};
    if (!Holds(frame, 5, {FF, 0x00, FF, 0x00}) ||
        !Holds(frame, 335, {FF, 0x00, FF, FF, 0x00, 0x00}) ||
        !Holds(frame, 441, {FF, FF, 0x00, 0x00})) {
        return NothingYet{};
    }
    // Every stimulus needs its reaction code, so the reaction room limits both.
    const std::size_t count = std::min<std::size_t>(frame[15], kReactionRoom);
    ResultDetails details;
    details.Duration = frame[16];
    details.Entries = Entries(frame, 17, count);
    // Codes start right after the six marker bytes at 335. A full hundred fills 341..440, up to
    // the marker at 441.
    details.Reactions.assign(frame.begin() + 341, frame.begin() + 341 + static_cast<long>(count));
    return Reply{std::move(details)};
}

}  // namespace

FrameOutcome AcceptFrame(const Frame& frame) {
    if (!Holds(frame, 0, {FF, FF, 0x00, FF}) || frame[5] != FF)
        return NothingYet{};
    switch (frame[4]) {
        case static_cast<std::uint8_t>(ReplyKind::ResultDetails):
            return ResultDetailsFrom(frame);
        case static_cast<std::uint8_t>(ReplyKind::Summary):
            if (!Holds(frame, 15, {FF, 0x00}))
                return NothingYet{};
            // Bytes 6..14 fill the fields by position, so reordering SummaryResults would silently
            // mix up the values.
            return Reply{SummaryResults{frame[6], frame[7], frame[8], frame[9], frame[10],
                                        frame[11], frame[12], frame[13], frame[14]}};
        case static_cast<std::uint8_t>(ReplyKind::ProgramDetails): {
            if (!Holds(frame, 326, {FF, 0x00}))
                return NothingYet{};
            const std::size_t count = std::min<std::size_t>(frame[6], kEntryRoom);
            return Reply{ProgramDetails{frame[7], Entries(frame, 8, count)}};
        }
        case static_cast<std::uint8_t>(ReplyKind::LayoutDetails):
            if (!Holds(frame, 11, {FF, 0x00}))
                return NothingYet{};
            return Reply{LayoutDetails{{frame[6], frame[7], frame[8], frame[9], frame[10]}}};
        default:
            return NothingYet{};
    }
}

ReplyKind KindOf(const Reply& reply) {
    // Listed in the order of the alternatives in Reply, not of the enum values, because index()
    // selects the entry. A change to the variant has to be repeated here.
    constexpr ReplyKind kinds[] = {ReplyKind::Summary, ReplyKind::ProgramDetails,
                                   ReplyKind::ResultDetails, ReplyKind::LayoutDetails};
    return kinds[reply.index()];
}

std::size_t FrameLength(ReplyKind kind) {
    switch (kind) {
        case ReplyKind::Summary:
            return 17;
        case ReplyKind::ProgramDetails:
            return 328;
        case ReplyKind::ResultDetails:
            return 445;
        case ReplyKind::LayoutDetails:
            break;
    }
    return 13;
}

void ResetFrame(Frame& frame) {
    // AcceptFrame reads nothing past index 444, so the 255 fill from 501 on cannot complete a
    // marker.
    std::fill(frame.begin(), frame.begin() + 501, std::uint8_t{99});
    std::fill(frame.begin() + 501, frame.begin() + 697, std::uint8_t{255});
}

}  // namespace tarvolin::protocol
