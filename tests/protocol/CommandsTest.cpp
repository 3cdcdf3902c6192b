/*
 * Pins the command bytes meant for the device, first singly and then joined into sequences. One
 * table of expected values drives the checks for numbers 1 to 9, while numbers outside that range
 * must be refused by the byte functions and by the sequence builders that take a number. The
 * closing byte is held apart from the bit patterns of the four families and from the fixed bytes.
 */
#include "protocol/Commands.h"

#include <gtest/gtest.h>

#include <array>

namespace tarvolin::protocol {
namespace {

struct NumberRow {
    int number;
    Byte program, layout, programDetails, layoutDetails;
};

// Written out as literals so that a slip in the formulas cannot hide in the expectation. For 9,
// doubling gives 0x12, which becomes 0x93 with 0x81 and 0xB3 with 0xA1; times eight gives 0x48,
// hence 0x4C and 0x4E.
constexpr std::array<NumberRow, 9> kTable = {{
    {1, 0x83, 0xA3, 0x0C, 0x0E},
    {2, 0x85, 0xA5, 0x14, 0x16},
    {3, 0x87, 0xA7, 0x1C, 0x1E},
    {4, 0x89, 0xA9, 0x24, 0x26},
    {5, 0x8B, 0xAB, 0x2C, 0x2E},
    {6, 0x8D, 0xAD, 0x34, 0x36},
    {7, 0x8F, 0xAF, 0x3C, 0x3E},
    {8, 0x91, 0xB1, 0x44, 0x46},
    {9, 0x93, 0xB3, 0x4C, 0x4E},
}};

TEST(CommandBytes, EveryFamilyForEveryNumber) {
    for (const auto& row : kTable) {
        SCOPED_TRACE(row.number);
        EXPECT_EQ(ProgramParameterByte(row.number), row.program);
        EXPECT_EQ(LayoutParameterByte(row.number), row.layout);
        EXPECT_EQ(ProgramDetailsRequestByte(row.number), row.programDetails);
        EXPECT_EQ(LayoutDetailsRequestByte(row.number), row.layoutDetails);
    }
}

TEST(CommandBytes, NumbersOutsideOneToNineAreRefused) {
    // 257 cut to a byte would be 1, so the range has to be checked on the whole int.
    for (int number : {-1, 0, 10, 16, 128, 257}) {
        SCOPED_TRACE(number);
        EXPECT_FALSE(ProgramParameterByte(number));
        EXPECT_FALSE(LayoutParameterByte(number));
        EXPECT_FALSE(ProgramDetailsRequestByte(number));
        EXPECT_FALSE(LayoutDetailsRequestByte(number));
        // The other argument is a valid 1, so the refusal can come only from the number under
        // test.
        EXPECT_FALSE(SendParametersSequence(number, 1));
        EXPECT_FALSE(SendParametersSequence(1, number));
        EXPECT_FALSE(ProgramDetailsSequence(number));
        EXPECT_FALSE(LayoutDetailsSequence(number));
    }
}

// The closing byte must not be a byte any family makes for any 4-bit number, nor one of
// the fixed bytes, or the device could take it for a parameter or a request.
TEST(CommandBytes, ClosingByteBelongsToNoFamily) {
    for (int n = 0; n < 16; ++n) {
        const auto times2 = static_cast<Byte>(n * 2);
        const auto times8 = static_cast<Byte>(n * 8);
        EXPECT_NE(kParametersClosingByte, times2 | 0x81) << n;
        EXPECT_NE(kParametersClosingByte, times2 | 0xA1) << n;
        EXPECT_NE(kParametersClosingByte, (times8 & 0x78) | 0x04) << n;
        EXPECT_NE(kParametersClosingByte, (times8 & 0x78) | 0x06) << n;
    }
    for (Byte fixed : {kNeutralByte, kStartByte, kResultsDetailsRequestByte}) {
        EXPECT_NE(kParametersClosingByte, fixed);
    }
}

TEST(CommandSequences, EachActionInWireOrder) {
    // The program's byte goes before the layout's, and the closing byte ends the pair.
    EXPECT_EQ(SendParametersSequence(2, 1), (ByteSequence{0x85, 0xA3, kParametersClosingByte}));
    EXPECT_EQ(SendParametersSequence(9, 9), (ByteSequence{0x93, 0xB3, kParametersClosingByte}));
    EXPECT_EQ(StartSequence(), (ByteSequence{0x00, 0x02}));
    EXPECT_EQ(NewExaminationSequence(), (ByteSequence{0x00}));
    EXPECT_EQ(ProgramDetailsSequence(9), (ByteSequence{0x00, 0x4C}));
    EXPECT_EQ(LayoutDetailsSequence(9), (ByteSequence{0x00, 0x4E}));
    EXPECT_EQ(ResultsDetailsSequence(), (ByteSequence{0xE1}));
}

}  // namespace
}  // namespace tarvolin::protocol
