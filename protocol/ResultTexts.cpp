/*
 * Turns decoded bytes and counts into display strings and keeps no state between calls.
 * ReactionText and SummaryTimeText pick out their special codes first and hand the remaining
 * values to HundredthsText.
 */
#include "protocol/ResultTexts.h"

#include <array>
#include <string_view>

namespace tarvolin::protocol {
namespace {

// Pads but never cuts: 5 gives "05", while 123 stays "123".
std::string TwoDigits(unsigned value) {
    std::string text = std::to_string(value);
    return value < 10 ? "0" + text : text;
}

}  // namespace

std::string HundredthsText(std::uint8_t hundredths) {
    // For 207 the quotient is 2 and the remainder 7, which gives "2.07".
    return std::to_string(hundredths / 100) + "." + TwoDigits(hundredths % 100u);
}

std::string ReactionText(ReactionCode code) {
    switch (code) {
        case kNoReaction:
            return "br";
        case kShouldNotReact:
            return "nnr";
        case kWrongButton:
            return "nP";
        case kNoReactionCorrect:
            return "brP";
        default:
            // Codes above 243 land here as well, so 244 reads "2.44".
            return HundredthsText(code);
    }
}

std::string StimulusText(StimulusKinds kinds) {
    static constexpr std::array<std::string_view, 5> kWords = {"czerwony", "pomarańczowy",
                                                               "zielony", "wysoki", "niski"};
    std::string text;
    for (std::size_t bit = 0; bit < kWords.size(); ++bit) {
        // Kinds 9 has bits 0 and 3 set and gives "czerwony, wysoki"; bits 5 and up are ignored.
        if ((kinds >> bit) & 1u) {
            if (!text.empty())
                text += ", ";
            text += kWords[bit];
        }
    }
    return text;
}

std::string SummaryTimeText(std::uint8_t value) {
    return value == kNoTime ? "---" : HundredthsText(value);
}

std::string StimulusTimeText(const StimulusEntry& entry) {
    return std::to_string(entry.Seconds) + ":" + TwoDigits(entry.Hundredths);
}

std::size_t RowNumber(std::size_t count, std::size_t index) {
    // The index must be below count, since the subtraction is unsigned.
    return count - index - 1;
}

std::string DurationLabel(std::uint8_t seconds) {
    return "CZAS: " + std::to_string(seconds) + " [s]";
}

std::string CountLabel(std::size_t count) {
    return "ILOŚĆ BODŹCÓW: " + std::to_string(count);
}

}  // namespace tarvolin::protocol
