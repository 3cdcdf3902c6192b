#pragma once
// The device's built-in programs (timed stimulus lists) and reaction layouts (which
// response controls answer which stimulus kind).

#include <array>
#include <cstdint>
#include <vector>

#include "protocol/Frame.h"

namespace tarvolin::sim {

// Stimulus kind bits, as in a StimulusKinds byte.
inline constexpr std::uint8_t kRed = 1 << 0;
inline constexpr std::uint8_t kOrange = 1 << 1;
inline constexpr std::uint8_t kGreen = 1 << 2;
inline constexpr std::uint8_t kHigh = 1 << 3;
inline constexpr std::uint8_t kLow = 1 << 4;
inline constexpr int kKindCount = 5;

// Response controls, as bits of a layout row: right hand, left hand, right foot, left foot.
inline constexpr std::uint8_t kPR = 1 << 0;
inline constexpr std::uint8_t kLR = 1 << 1;
inline constexpr std::uint8_t kPN = 1 << 2;
inline constexpr std::uint8_t kLN = 1 << 3;
inline constexpr std::uint8_t kAllControls = 0x0F;

// Every result must fit one results frame.
inline constexpr std::size_t kMaxStimuli = protocol::kReactionRoom;

struct Program {
    std::uint8_t Duration = 0;  // seconds
    bool Compound = false;      // several kinds at once
    std::vector<protocol::StimulusEntry> Stimuli;
};

struct Layout {
    // Per kind (red, orange, green, high, low): the controls that answer it; 0 means the
    // stimulus wants no reaction at all.
    std::array<std::uint8_t, kKindCount> Answers{};

    // Controls that answer a stimulus of these kinds: any control of any of its kinds.
    std::uint8_t AnswersFor(protocol::StimulusKinds kinds) const;
    protocol::LayoutDetails Details() const;
};

// Numbers 1..9; anything else is the caller's error.
const Program& ProgramNumber(int number);
const Layout& LayoutNumber(int number);

// Time of an entry in hundredths of a second from the start.
constexpr int Hundredths(const protocol::StimulusEntry& e) {
    return e.Seconds * 100 + e.Hundredths;
}

}  // namespace tarvolin::sim
