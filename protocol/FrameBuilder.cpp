/*
 * Encodes reply records into bytes at the fixed offsets AcceptFrame reads. EncodeReply chooses an
 * Encode overload by the record held; each overload starts from Header and writes its fields and
 * closing marker over the zeros. FrameHolding then lays such bytes into a reset buffer, ready for
 * AcceptFrame. The offsets are repeated as literals on both sides, so a layout change must be made
 * in both.
 */
#include "protocol/FrameBuilder.h"

#include <algorithm>

namespace tarvolin::protocol {
namespace {

// Needs a size of at least 6, as the header bytes are written by index.
WireBytes Header(ReplyKind kind, std::size_t size) {
    WireBytes bytes(size, 0);
    bytes[0] = 0xFF;
    bytes[1] = 0xFF;
    bytes[2] = 0x00;
    bytes[3] = 0xFF;
    bytes[4] = static_cast<std::uint8_t>(kind);
    bytes[5] = 0xFF;
    return bytes;
}

void Put(WireBytes& bytes, std::size_t offset, std::initializer_list<std::uint8_t> values) {
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<long>(offset));
}

// Returns the number written, not the number given, so the count byte matches the frame. Both
// rooms used, 106 and 100, fit in that byte.
std::size_t PutEntries(WireBytes& bytes, std::size_t offset,
                       const std::vector<StimulusEntry>& entries, std::size_t room) {
    const std::size_t count = std::min(entries.size(), room);
    for (std::size_t i = 0; i < count; ++i) {
        Put(bytes, offset + 3 * i, {entries[i].Seconds, entries[i].Hundredths, entries[i].Kinds});
    }
    return count;
}

WireBytes Encode(const SummaryResults& s) {
    WireBytes bytes = Header(ReplyKind::Summary, 17);
    // Eleven bytes from 6: the nine values fill 6..14 and the marker lands on 15 and 16.
    Put(bytes, 6,
        {s.Srednia, s.Min, s.Max, s.POP, s.BrakRN, s.BrakRP, s.Niewlp, s.NienalR, s.ReakPom, 0xFF,
         0x00});
    return bytes;
}

WireBytes Encode(const ProgramDetails& p) {
    WireBytes bytes = Header(ReplyKind::ProgramDetails, 328);
    bytes[6] = static_cast<std::uint8_t>(PutEntries(bytes, 8, p.Entries, kEntryRoom));
    bytes[7] = p.Duration;
    Put(bytes, 326, {0xFF, 0x00});
    return bytes;
}

WireBytes Encode(const ResultDetails& r) {
    WireBytes bytes = Header(ReplyKind::ResultDetails, 445);
    Put(bytes, 5, {0xFF, 0x00, 0xFF, 0x00});
    // Entries without a reaction code are dropped as well: 90 entries with 80 codes encode as 80
    // pairs.
    const std::size_t room = std::min(kReactionRoom, r.Reactions.size());
    const std::size_t count = PutEntries(bytes, 17, r.Entries, room);
    bytes[15] = static_cast<std::uint8_t>(count);
    bytes[16] = r.Duration;
    std::copy_n(r.Reactions.begin(), count, bytes.begin() + 341);
    Put(bytes, 335, {0xFF, 0x00, 0xFF, 0xFF, 0x00, 0x00});
    Put(bytes, 441, {0xFF, 0xFF, 0x00, 0x00});
    return bytes;
}

WireBytes Encode(const LayoutDetails& l) {
    WireBytes bytes = Header(ReplyKind::LayoutDetails, 13);
    Put(bytes, 6, {l.Rows[0], l.Rows[1], l.Rows[2], l.Rows[3], l.Rows[4], 0xFF, 0x00});
    return bytes;
}

}  // namespace

WireBytes EncodeReply(const Reply& reply) {
    // A record type added to Reply needs its own Encode overload, or this does not compile.
    return std::visit([](const auto& record) { return Encode(record); }, reply);
}

WireBytes EncodeDetailsUnavailable() {
    WireBytes bytes = Header(ReplyKind::ResultDetails, 9);
    Put(bytes, 5, {0xFF, 0xFF, 0x00, 0x00});
    return bytes;
}

Frame FrameHolding(const WireBytes& bytes) {
    // Zeroed first because ResetFrame leaves 697..703 untouched. Input longer than the frame is
    // cut at 704 bytes.
    Frame frame{};
    ResetFrame(frame);
    std::copy_n(bytes.begin(), std::min(bytes.size(), frame.size()), frame.begin());
    return frame;
}

}  // namespace tarvolin::protocol
