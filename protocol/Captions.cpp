/*
 * Turns program and layout numbers and decoded summary values into display texts. The caption
 * functions look numbers up through Pick, which answers an out-of-range number with an empty
 * string. Named relies on that empty string to fall back to the bare number.
 */
#include "protocol/Captions.h"

#include "protocol/ResultTexts.h"

namespace tarvolin::protocol {
namespace {

// The seconds written here must agree with kSeconds in ProgramSeconds. Too short a list would
// still compile and leave null pointers, which Named would dereference.
constexpr std::array<const char*, kProgramCount> kPrograms = {
    "1. prosty - 40 s - 120 b", "2. prosty - 110 s - 30 b",
    "3. prosty - 120 s - 20 b", "4. złożony - 120 s - 33 b",
    "5. prosty - 120 s - 27 b", "6. użytkownika",
    "7. użytkownika",           "8. użytkownika",
    "9. użytkownika",
};

constexpr std::array<const char*, kLayoutCount> kLayouts = {
    "1.",
    "2.",
    "3.",
    "4.",
    "5.",
    "6. użytkownika",
    "7. użytkownika",
    "8. użytkownika",
    "9. użytkownika",
};

template <std::size_t N>
const char* Pick(const std::array<const char*, N>& captions, int number) {
    // Checked before the cast, since 0 would otherwise wrap to a huge index. Number 9 reads index
    // 8.
    if (number < 1 || number > static_cast<int>(N))
        return "";
    return captions[static_cast<std::size_t>(number - 1)];
}

std::string Named(const char* group, const char* caption, int number) {
    return std::string(group) + " " + (*caption ? std::string(caption) : std::to_string(number));
}

}  // namespace

const char* ProgramCaption(int program) {
    return Pick(kPrograms, program);
}

int ProgramSeconds(int program) {
    constexpr std::array<int, kProgramCount> kSeconds = {40, 110, 120, 120, 120, 0, 0, 0, 0};
    if (program < 1 || program > kProgramCount)
        return 0;
    return kSeconds[static_cast<std::size_t>(program - 1)];
}

const char* LayoutCaption(int layout) {
    return Pick(kLayouts, layout);
}

std::string ProgramName(int program) {
    return Named("Program badania", ProgramCaption(program), program);
}

std::string LayoutName(int layout) {
    return Named("Układ reakcji", LayoutCaption(layout), layout);
}

// The order must match kSummaryCaptions index by index. std::to_string widens the byte counts to
// int, so they come out as digits, not characters.
std::array<std::string, kSummaryValueCount> SummaryTexts(const SummaryResults& s) {
    return {SummaryTimeText(s.Srednia), SummaryTimeText(s.Min),    SummaryTimeText(s.Max),
            std::to_string(s.POP),      std::to_string(s.BrakRN),  std::to_string(s.BrakRP),
            std::to_string(s.Niewlp),   std::to_string(s.NienalR), std::to_string(s.ReakPom)};
}

}  // namespace tarvolin::protocol
