#pragma once
// Figures computed from an examination's details when it is saved, and kept beside it so
// the reference group (Queries.h) can rank a value with one indexed count. These are the
// one definition of each figure; statistics and reports use these functions, not their own.

#include <optional>

#include <QtGlobal>

#include "protocol/Frame.h"

namespace tarvolin::records {

// The summary's five outcome counts as the reaction codes give them: 240 "br" counts as
// BrakRN, 241 "nnr" as NienalR, 242 "nP" as Niewlp, 243 "brP" as BrakRP, and any other
// code (a reaction time) as POP. ReakPom has no per-stimulus code and is not counted.
struct Tallies {
    int correct = 0;            // POP
    int noReaction = 0;         // BrakRN
    int noReactionCorrect = 0;  // BrakRP
    int wrongButton = 0;        // Niewlp
    int shouldNotReact = 0;     // NienalR
    friend bool operator==(const Tallies&, const Tallies&) = default;
};

Tallies TalliesOf(const protocol::ResultDetails& details);

// Whether the details' tallies differ from the summary's counts. Such a record is saved as
// received and flagged; neither side is corrected.
bool TalliesDisagree(const protocol::SummaryResults& summary,
                     const protocol::ResultDetails& details);

// Whether a reaction code is a time (in hundredths) rather than an outcome code 240..243.
bool IsReactionTime(protocol::ReactionCode code);

// The median of the codes that are times, in hundredths; for an even number of times the
// mean of the middle two, rounded half up. None when no code is a time.
std::optional<int> MedianReactionTime(const protocol::ResultDetails& details);

// Errors of an examination: wrong button (242 "nP") + should not have reacted (241 "nnr") +
// no reaction (240 "br"). A correctly withheld reaction (243 "brP") is not an error.
int ErrorCount(const protocol::ResultDetails& details);

// The mean and the sample's standard deviation, sqrt(sum (x - mean)^2 / (n - 1)), of the codes
// that are times, in hundredths (as Statistics.h defines them). No mean without times, no
// deviation with fewer than two.
struct TimeSpread {
    std::optional<double> mean;
    std::optional<double> standardDeviation;
};
TimeSpread TimeSpreadOf(const protocol::ResultDetails& details);
// The same from a count, a sum and a sum of squares of the times, as a database adds them up.
TimeSpread TimeSpreadOf(qint64 count, double sum, double sumOfSquares);

}  // namespace tarvolin::records
