#include "protocol/Captions.h"

#include <gtest/gtest.h>

namespace tarvolin::protocol {
namespace {

TEST(Captions, NamesStandAloneAndSurviveNumbersOutOfRange) {
    const struct {
        int number;
        const char* program;
        const char* layout;
    } cases[] = {
        {1, "Program badania 1. prosty - 40 s - 120 b", "Układ reakcji 1."},
        {4, "Program badania 4. złożony - 120 s - 33 b", "Układ reakcji 4."},
        {9, "Program badania 9. użytkownika", "Układ reakcji 9. użytkownika"},
        {0, "Program badania 0", "Układ reakcji 0"},
        {10, "Program badania 10", "Układ reakcji 10"},
        {-3, "Program badania -3", "Układ reakcji -3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgramName(c.number), c.program) << c.number;
        EXPECT_EQ(LayoutName(c.number), c.layout) << c.number;
    }
    EXPECT_STREQ(ProgramCaption(10), "");
    EXPECT_STREQ(LayoutCaption(0), "");
}

// The length the wait counts down from is the one the program's caption promises; a user's
// program has none the window knows.
TEST(Captions, ProgramSecondsAgreeWithTheCaptions) {
    for (int program = 0; program <= 10; ++program) {
        const std::string caption = ProgramCaption(program);
        const std::size_t dash = caption.find(" - ");
        const int promised = dash == std::string::npos ? 0 : std::stoi(caption.substr(dash + 3));
        EXPECT_EQ(ProgramSeconds(program), promised) << program << " " << caption;
    }
    EXPECT_EQ(ProgramSeconds(2), 110);
}

// Each text lands beside its own caption: the values are all different here.
TEST(Captions, SummaryTextsFollowTheCaptionsOrder) {
    const SummaryResults s{35, 7, 255, 40, 5, 6, 7, 8, 9};
    const std::array<std::string, kSummaryValueCount> want = {"0.35", "0.07", "---", "40", "5",
                                                              "6",    "7",    "8",   "9"};
    EXPECT_EQ(SummaryTexts(s), want);
    EXPECT_STREQ(kSummaryCaptions[3], "Reakcje poprawne");
    EXPECT_STREQ(kSummaryCaptions[8], "Reakcje między bodźcami");
}

}  // namespace
}  // namespace tarvolin::protocol
