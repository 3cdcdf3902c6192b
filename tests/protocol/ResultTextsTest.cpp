/*
 * Fixes the exact texts shown for decoded results: reaction codes, summary times, stimulus words,
 * labels and row numbers, together with the test of single layout bits. The cases sit mostly at
 * the edges, where a code stops being a time or a bit stops having a meaning.
 */
#include "protocol/ResultTexts.h"

#include <gtest/gtest.h>

namespace tarvolin::protocol {
namespace {

TEST(ResultTexts, ReactionCodes) {
    // Codes are hundredths, so 35 reads 0.35, except 240 to 243, which have words; 239 and 244 on
    // either side are times again.
    const struct {
        ReactionCode code;
        const char* text;
    } cases[] = {
        {240, "br"},   {241, "nnr"},  {242, "nP"},   {243, "brP"},  {0, "0.00"},
        {7, "0.07"},   {35, "0.35"},  {99, "0.99"},  {100, "1.00"}, {150, "1.50"},
        {239, "2.39"}, {244, "2.44"}, {255, "2.55"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReactionText(c.code), c.text) << int(c.code);
}

TEST(ResultTexts, SummaryTimes) {
    // Here 255 means no value, whereas as a reaction code it is the time 2.55.
    EXPECT_EQ(SummaryTimeText(255), "---");
    EXPECT_EQ(SummaryTimeText(0), "0.00");
    EXPECT_EQ(SummaryTimeText(7), "0.07");
    EXPECT_EQ(SummaryTimeText(35), "0.35");
    EXPECT_EQ(SummaryTimeText(254), "2.54");
}

TEST(ResultTexts, StimulusWordsInBitOrder) {
    // Bit 0 comes first: 24 is 8 + 16, bits 3 and 4, so two words joined by a comma.
    const struct {
        StimulusKinds kinds;
        const char* text;
    } cases[] = {
        {0, ""},
        {1, "czerwony"},
        {2, "pomarańczowy"},
        {5, "czerwony, zielony"},
        {24, "wysoki, niski"},
        {31, "czerwony, pomarańczowy, zielony, wysoki, niski"},
        {0xE0, ""},  // bits 5..7 add nothing
        {0xE4, "zielony"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StimulusText(c.kinds), c.text) << int(c.kinds);
}

TEST(ResultTexts, TimesLabelsAndRowNumbers) {
    EXPECT_EQ(StimulusTimeText({12, 5, 0}), "12:05");
    EXPECT_EQ(StimulusTimeText({0, 0, 0}), "0:00");
    // Nothing is carried over: 99 stays as it is, and only the second number is padded to two
    // digits.
    EXPECT_EQ(StimulusTimeText({255, 99, 0}), "255:99");
    EXPECT_EQ(DurationLabel(40), "CZAS: 40 [s]");
    EXPECT_EQ(CountLabel(0), "ILOŚĆ BODŹCÓW: 0");
    EXPECT_EQ(CountLabel(100), "ILOŚĆ BODŹCÓW: 100");
    // Numbers run backwards: of 3 rows, index 0 gets 2 and the last index gets 0.
    EXPECT_EQ(RowNumber(3, 0), 2u);
    EXPECT_EQ(RowNumber(3, 2), 0u);
}

TEST(ResultTexts, LayoutBitPerColumn) {
    // Column 1 reads bit 0 and column 4 reads bit 3. Columns outside 1 to 4 give false even when
    // all bits are set.
    EXPECT_TRUE(LayoutBit(0x01, 1));
    EXPECT_FALSE(LayoutBit(0x0E, 1));
    EXPECT_TRUE(LayoutBit(0x0E, 2));
    EXPECT_TRUE(LayoutBit(0x08, 4));
    EXPECT_FALSE(LayoutBit(0xF0, 4));  // bits 4..7 belong to no column
    EXPECT_FALSE(LayoutBit(0xFF, 0));
    EXPECT_FALSE(LayoutBit(0xFF, 5));
}

}  // namespace
}  // namespace tarvolin::protocol
