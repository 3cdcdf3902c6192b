#pragma once
// Figures of one examination's reaction times, overall and by stimulus kind, the counts of
// the four outcomes, and a histogram of the times. Plain computation on the decoded
// results; nothing here is rounded: the window and the reports round when they show it.
//
// A stimulus takes part when the frame carried its reaction code. A code is a reaction time
// in hundredths of a second unless it is one of the four outcome codes 240..243 ("br",
// "nnr", "nP", "brP"); 244..255 are times too. Figures are in seconds. With the times in
// rising order x(0) <= ... <= x(n-1):
//   n                          the number of times
//   mean                       sum / n
//   standard deviation         the sample's: sqrt(sum (x - mean)^2 / (n - 1))
//   coefficient of variation   standard deviation / mean, a fraction (0.12 is 12 %);
//                              none when the mean is 0
//   percentile P(q), 0..100    linear interpolation between order statistics: with
//                              h = (n - 1) q / 100 and k = floor(h),
//                              P = x(k) + (h - k) (x(k+1) - x(k))
//   median                     P(50): the middle time, or the mean of the two middle ones
//   shortest, longest          x(0), x(n-1)
//   10th, 90th percentile      P(10), P(90)
//   interquartile range        P(75) - P(25)
//   median absolute deviation  the median of |x - median|, unscaled (no 1.4826 factor)
// With n = 0 there is no figure at all. With n = 1 every location figure is that one time,
// the interquartile range and the median absolute deviation are 0, and the standard
// deviation and coefficient of variation have no value (they need two times).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Frame.h"

namespace tarvolin::report {

// False for the four outcome codes, true for every reaction time.
bool IsReactionTime(protocol::ReactionCode code);

struct TimeFigures {
    std::size_t count = 0;
    std::optional<double> mean;
    std::optional<double> median;
    std::optional<double> standardDeviation;
    std::optional<double> coefficientOfVariation;
    std::optional<double> shortest;
    std::optional<double> longest;
    std::optional<double> percentile10;
    std::optional<double> percentile90;
    std::optional<double> interquartileRange;
    std::optional<double> medianAbsoluteDeviation;
};

inline constexpr std::array<protocol::ReactionCode, 4> kOutcomeCodes = {240, 241, 242, 243};

// Counts of the outcome codes, each apart.
struct OutcomeCounts {
    std::size_t noReaction = 0;         // 240 "br", "Brak reakcji"
    std::size_t shouldNotReact = 0;     // 241 "nnr", "Nie należało reagować"
    std::size_t wrongButton = 0;        // 242 "nP", "Niewłaściwy przycisk"
    std::size_t noReactionCorrect = 0;  // 243 "brP", "Brak reakcji - poprawny"
    std::size_t Total() const {
        return noReaction + shouldNotReact + wrongButton + noReactionCorrect;
    }
    // The count of one of kOutcomeCodes; 0 for any other code.
    std::size_t Of(protocol::ReactionCode code) const;
};

// Times counted in bins of one width. Bin i holds the times t (in hundredths) with
// first + i * width <= t < first + (i + 1) * width. The bins cover the data and no more:
// `first` is the shortest time rounded down to a multiple of the width, and the last bin
// holds the longest time. No times, no bins.
struct Histogram {
    int binHundredths = 0;
    int firstHundredths = 0;
    std::vector<std::size_t> counts;
    double LowerSeconds(std::size_t bin) const;
    double UpperSeconds(std::size_t bin) const;
};

inline constexpr int kHistogramBinHundredths = 5;  // 50 ms

// The stimuli of one kind as the results table names them: kinds bytes with the same
// words (bits 5..7 mean nothing) form one group.
struct KindStatistics {
    protocol::StimulusKinds kinds = 0;  // bits 0..4 only
    std::string stimuli;                // protocol::StimulusText of the kinds, UTF-8
    std::size_t stimulusCount = 0;
    TimeFigures times;
    OutcomeCounts outcomes;
};

struct Statistics {
    std::size_t stimulusCount = 0;  // stimuli with a reaction code
    TimeFigures times;
    OutcomeCounts outcomes;
    // One group per kind present: single kinds first in bit order (red, orange, green, high,
    // low), then combinations by the number of kinds and the kinds byte; stimuli with no
    // kind last.
    std::vector<KindStatistics> byKind;
    Histogram histogram;  // of all times, kHistogramBinHundredths wide
};

// P(q) of times already in rising order, q from 0 to 100; NaN for no times.
double Percentile(const std::vector<double>& sorted, double q);

// The figures of a sample of times in hundredths, in any order. Without the median absolute
// deviation (left empty) it costs one sort instead of two, for a table that never shows it.
enum class Deviation { Included, Left };
TimeFigures FiguresOf(std::vector<int> hundredths, Deviation mad = Deviation::Included);

// A histogram of times in hundredths; `binHundredths` must be at least 1.
Histogram HistogramOf(const std::vector<int>& hundredths,
                      int binHundredths = kHistogramBinHundredths);

Statistics StatisticsOf(const protocol::ResultDetails& details);

}  // namespace tarvolin::report
