#pragma once
// The names of the device's nine programs and nine layouts as the window's radio buttons
// show them, and the captions of the nine summary values, so the window and the reports
// name them alike. All texts are UTF-8.

#include <array>
#include <cstddef>
#include <string>

#include "protocol/Frame.h"

namespace tarvolin::protocol {

inline constexpr int kProgramCount = 9;
inline constexpr int kLayoutCount = 9;

// "2. prosty - 110 s - 30 b"; empty outside 1..9.
const char* ProgramCaption(int program);
// How long program `program` runs, in seconds, as its caption says; 0 for a user's program (the
// device alone knows it) and outside 1..9.
int ProgramSeconds(int program);
// "2.", "6. użytkownika"; empty outside 1..9.
const char* LayoutCaption(int layout);

// With the group's name in front, for a text that stands alone:
// "Program badania 2. prosty - 110 s - 30 b", "Układ reakcji 2.". A number outside 1..9
// is written as it is ("Układ reakcji 12").
std::string ProgramName(int program);
std::string LayoutName(int layout);

// The summary's nine values in the order the device sends them and the window lists them:
// Srednia, Min, Max, POP, BrakRN, BrakRP, Niewlp, NienalR, ReakPom.
inline constexpr std::size_t kSummaryValueCount = 9;
inline constexpr std::array<const char*, kSummaryValueCount> kSummaryCaptions = {
    "Średni czas reakcji",  "Minimalny czas reakcji", "Maksymalny czas reakcji",
    "Reakcje poprawne",     "Brak reakcji",           "Brak reakcji - poprawny",
    "Niewłaściwy przycisk", "Nie należało reagować",  "Reakcje między bodźcami",
};

// The nine values as the window shows them: the three times by SummaryTimeText, the six
// counts in decimal.
std::array<std::string, kSummaryValueCount> SummaryTexts(const SummaryResults& summary);

}  // namespace tarvolin::protocol
