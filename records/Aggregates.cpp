/*
 * Reduces one examination's reaction codes to tallies, an error count, a median, a mean and a
 * deviation. TalliesOf feeds both the error count and the comparison with the summary, while
 * IsReactionTime decides which codes enter the median and the spread.
 */
#include "records/Aggregates.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "protocol/ResultTexts.h"

namespace tarvolin::records {

using protocol::ReactionCode;

Tallies TalliesOf(const protocol::ResultDetails& details) {
    Tallies t;
    for (ReactionCode code : details.Reactions) {
        switch (code) {
            case protocol::kNoReaction:
                ++t.noReaction;
                break;
            case protocol::kShouldNotReact:
                ++t.shouldNotReact;
                break;
            case protocol::kWrongButton:
                ++t.wrongButton;
                break;
            case protocol::kNoReactionCorrect:
                ++t.noReactionCorrect;
                break;
            default:
                // Has to take the same codes that IsReactionTime accepts, 244 and up included, so
                // that this tally equals the number of times behind the median.
                ++t.correct;
                break;
        }
    }
    return t;
}

bool TalliesDisagree(const protocol::SummaryResults& summary,
                     const protocol::ResultDetails& details) {
    // Filled by position, so the order must follow the fields of Tallies; the members are all ints
    // and a swap would still compile.
    const Tallies fromSummary{summary.POP, summary.BrakRN, summary.BrakRP, summary.Niewlp,
                              summary.NienalR};
    return TalliesOf(details) != fromSummary;
}

bool IsReactionTime(ReactionCode code) {
    return code < protocol::kNoReaction || code > protocol::kNoReactionCorrect;
}

std::optional<int> MedianReactionTime(const protocol::ResultDetails& details) {
    std::vector<int> times;
    for (ReactionCode code : details.Reactions) {
        if (IsReactionTime(code))
            times.push_back(code);
    }
    if (times.empty())
        return std::nullopt;
    const std::size_t middle = times.size() / 2;
    // Puts the upper middle value in its sorted place with nothing greater before it, so for an
    // even count the largest of the front part is the lower middle.
    std::nth_element(times.begin(), times.begin() + static_cast<long>(middle), times.end());
    const int upper = times[middle];
    if (times.size() % 2 == 1)
        return upper;
    const int lower = *std::max_element(times.begin(), times.begin() + static_cast<long>(middle));
    // The added 1 rounds a half up: 30 and 41 give 72 / 2 = 36.
    return (lower + upper + 1) / 2;
}

int ErrorCount(const protocol::ResultDetails& details) {
    const Tallies t = TalliesOf(details);
    return t.wrongButton + t.shouldNotReact + t.noReaction;
}

TimeSpread TimeSpreadOf(qint64 count, double sum, double sumOfSquares) {
    TimeSpread spread;
    if (count < 1)
        return spread;
    const double n = static_cast<double>(count);
    const double mean = sum / n;
    spread.mean = mean;
    if (count >= 2) {
        // Rounding can leave a hair below zero for equal times.
        const double squares = std::max(0.0, sumOfSquares - n * mean * mean);
        // Times 20, 30 and 40 have squares adding up to 2900; less 3 * 30 * 30 that leaves 200,
        // and sqrt(200 / 2) is 10.
        spread.standardDeviation = std::sqrt(squares / (n - 1));
    }
    return spread;
}

TimeSpread TimeSpreadOf(const protocol::ResultDetails& details) {
    qint64 count = 0;
    double sum = 0;
    double squares = 0;
    for (ReactionCode code : details.Reactions) {
        if (!IsReactionTime(code))
            continue;
        ++count;
        sum += code;
        squares += static_cast<double>(code) * code;
    }
    return TimeSpreadOf(count, sum, squares);
}

}  // namespace tarvolin::records
