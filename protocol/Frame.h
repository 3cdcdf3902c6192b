#pragma once
// The device's reply frames: a 704-byte buffer filled from index 0 with the bytes received
// since the last reset, and the records decoded from it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace tarvolin::protocol {

inline constexpr std::size_t kFrameSize = 704;
using Frame = std::array<std::uint8_t, kFrameSize>;

// The byte at frame offset 4.
enum class ReplyKind : std::uint8_t {
    ResultDetails = 25,
    Summary = 50,
    ProgramDetails = 101,
    LayoutDetails = 201,
};

// Bits 0..4: red, orange, green, high, low. Bits 5..7 mean nothing.
using StimulusKinds = std::uint8_t;
// 240..243 are outcome codes; every other value is a reaction time in hundredths.
using ReactionCode = std::uint8_t;

inline constexpr std::uint8_t kNoTime = 255;  // a summary time byte without a value

inline constexpr std::size_t kEntryRoom = 106;     // stimulus entries a details frame can hold
inline constexpr std::size_t kReactionRoom = 100;  // reaction codes a results frame can hold

struct StimulusEntry {
    std::uint8_t Seconds = 0;
    std::uint8_t Hundredths = 0;
    StimulusKinds Kinds = 0;
    friend bool operator==(const StimulusEntry&, const StimulusEntry&) = default;
};

struct SummaryResults {
    std::uint8_t Srednia = 0;  // times in hundredths, kNoTime for none
    std::uint8_t Min = 0;
    std::uint8_t Max = 0;
    std::uint8_t POP = 0;  // counts
    std::uint8_t BrakRN = 0;
    std::uint8_t BrakRP = 0;
    std::uint8_t Niewlp = 0;
    std::uint8_t NienalR = 0;
    std::uint8_t ReakPom = 0;
    friend bool operator==(const SummaryResults&, const SummaryResults&) = default;
};

struct ProgramDetails {
    std::uint8_t Duration = 0;           // seconds
    std::vector<StimulusEntry> Entries;  // Count entries
    std::size_t Count() const { return Entries.size(); }
    friend bool operator==(const ProgramDetails&, const ProgramDetails&) = default;
};

struct ResultDetails {
    std::uint8_t Duration = 0;
    std::vector<StimulusEntry> Entries;   // Count entries
    std::vector<ReactionCode> Reactions;  // one per entry
    std::size_t Count() const { return Entries.size(); }
    friend bool operator==(const ResultDetails&, const ResultDetails&) = default;
};

struct LayoutDetails {
    // Rows[0] .. Rows[4] are matrix rows 1..5: red, orange, green, high, low.
    // Bit (column - 1) of a row belongs to columns 1..4 ("PR", "LR", "PN", "LN").
    std::array<std::uint8_t, 5> Rows{};
    friend bool operator==(const LayoutDetails&, const LayoutDetails&) = default;
};

using Reply = std::variant<SummaryResults, ProgramDetails, ResultDetails, LayoutDetails>;

struct NothingYet {
    friend bool operator==(NothingYet, NothingYet) = default;
};
// The device has no examination to give details of (kind 25, bytes 5..8 = FF FF 00 00).
struct DetailsUnavailable {
    friend bool operator==(DetailsUnavailable, DetailsUnavailable) = default;
};

using FrameOutcome = std::variant<NothingYet, DetailsUnavailable, Reply>;

// Whether the buffer now holds a complete reply. Looks only at fixed offsets from 0 and
// never outside the buffer; a count larger than the frame's room is limited to the room
// (kEntryRoom for program details, kReactionRoom for results details).
FrameOutcome AcceptFrame(const Frame& frame);

ReplyKind KindOf(const Reply& reply);

// How many bytes from index 0 a reply of this kind occupies, its closing marker included:
// 17 for a summary, 328 for program details, 445 for results details, 13 for a layout.
std::size_t FrameLength(ReplyKind kind);

// Indices 0..500 get 99 and 501..696 get 255; 697..703 stay. 99 is never a marker value,
// so nothing left from an earlier reply can be accepted again.
void ResetFrame(Frame& frame);

}  // namespace tarvolin::protocol
