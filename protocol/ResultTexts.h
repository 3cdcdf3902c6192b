#pragma once
// The texts in which decoded values are shown. The results table and the chart share them:
// the chart reads the stimulus words and reaction codes back from the table.
// All texts are UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/Frame.h"

namespace tarvolin::protocol {

inline constexpr ReactionCode kNoReaction = 240;         // "br"
inline constexpr ReactionCode kShouldNotReact = 241;     // "nnr"
inline constexpr ReactionCode kWrongButton = 242;        // "nP"
inline constexpr ReactionCode kNoReactionCorrect = 243;  // "brP"

// Hundredths of a second as seconds with two decimals: 7 -> "0.07", 150 -> "1.50".
std::string HundredthsText(std::uint8_t hundredths);

// "br", "nnr", "nP", "brP" for 240..243, otherwise the time in seconds.
std::string ReactionText(ReactionCode code);

// The words of the set bits 0..4, in bit order, joined by ", ".
std::string StimulusText(StimulusKinds kinds);

// "---" for kNoTime, otherwise the time in seconds.
std::string SummaryTimeText(std::uint8_t value);

// Seconds ":" hundredths with at least two digits: 12, 5 -> "12:05".
std::string StimulusTimeText(const StimulusEntry& entry);

// Tables count down: the first of n rows shows n - 1, the last 0.
std::size_t RowNumber(std::size_t count, std::size_t index);

std::string DurationLabel(std::uint8_t seconds);  // "CZAS: 40 [s]"
std::string CountLabel(std::size_t count);        // "ILOŚĆ BODŹCÓW: 12"

// Bit (column - 1) of a layout row byte, columns 1..4. A clear bit marks the cell.
constexpr bool LayoutBit(std::uint8_t rowByte, int column) {
    return column >= 1 && column <= 4 && ((rowByte >> (column - 1)) & 1) != 0;
}

}  // namespace tarvolin::protocol
