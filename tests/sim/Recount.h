/*
 * Sorts every reaction code into one of four outcomes or the reaction times, then compares the
 * totals with the summary through expectations that let the calling test go on.
 */
#pragma once
// Checks a summary against the results table it belongs to, counting the table afresh.

#include <gtest/gtest.h>

#include <algorithm>

#include "protocol/Frame.h"
#include "protocol/ResultTexts.h"

namespace tarvolin::sim::testing {

// Everything but the between-stimuli count, which the table cannot show.
inline void ExpectSummaryAgrees(const protocol::ResultDetails& details,
                                const protocol::SummaryResults& s) {
    int counts[4] = {};  // 240..243
    int correct = 0, fastest = 255, slowest = -1;
    long total = 0;
    for (protocol::ReactionCode code : details.Reactions) {
        // The four outcome codes are consecutive, so the difference is the index: 241 goes to
        // counts[1]. Other codes are times.
        if (code >= protocol::kNoReaction && code <= protocol::kNoReactionCorrect) {
            ++counts[code - protocol::kNoReaction];
        } else {
            ++correct;
            total += code;
            fastest = std::min<int>(fastest, code);
            slowest = std::max<int>(slowest, code);
        }
    }
    EXPECT_EQ(s.POP, correct);
    EXPECT_EQ(s.BrakRN, counts[protocol::kNoReaction - 240]);
    EXPECT_EQ(s.NienalR, counts[protocol::kShouldNotReact - 240]);
    EXPECT_EQ(s.Niewlp, counts[protocol::kWrongButton - 240]);
    EXPECT_EQ(s.BrakRP, counts[protocol::kNoReactionCorrect - 240]);
    if (correct == 0) {
        EXPECT_EQ(s.Srednia, protocol::kNoTime);
        EXPECT_EQ(s.Min, protocol::kNoTime);
        EXPECT_EQ(s.Max, protocol::kNoTime);
    } else {
        EXPECT_EQ(s.Min, fastest);
        EXPECT_EQ(s.Max, slowest);
        // Half a unit of slack accepts rounding either way: times 30 and 31 average 30.5, so both
        // 30 and 31 pass.
        EXPECT_NEAR(s.Srednia, double(total) / correct, 0.5);
    }
}

}  // namespace tarvolin::sim::testing
