/*
 * Computes an examination's figures from its decoded results. Each reaction code goes into an
 * overall sample and into the sample of its stimulus kind, where it is either kept as a time or
 * counted as an outcome. The samples then become figures, and the overall times a histogram as
 * well. Times stay in hundredths of a second through the arithmetic and become seconds only when a
 * figure is stored. No state outlives a call.
 */
#include "report/Statistics.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "protocol/ResultTexts.h"

namespace tarvolin::report {
namespace {

constexpr double kSecondsPerHundredth = 0.01;

void Count(OutcomeCounts& counts, protocol::ReactionCode code) {
    switch (code) {
        case protocol::kNoReaction:
            ++counts.noReaction;
            break;
        case protocol::kShouldNotReact:
            ++counts.shouldNotReact;
            break;
        case protocol::kWrongButton:
            ++counts.wrongButton;
            break;
        case protocol::kNoReactionCorrect:
            ++counts.noReactionCorrect;
            break;
        default:
            break;
    }
}

// Singles in bit order, then by the number of kinds and the byte; no kind at all last.
bool KindOrder(protocol::StimulusKinds a, protocol::StimulusKinds b) {
    auto key = [](protocol::StimulusKinds k) {
        const int bits = std::popcount(static_cast<unsigned>(k));
        // 99 is above the five kinds a masked byte can carry, so no kind sorts last. 0x10 gives
        // (1, 16) and 0x03 gives (2, 3): the single kind comes first although its byte is larger.
        return std::pair{bits == 0 ? 99 : bits, static_cast<int>(k)};
    };
    return key(a) < key(b);
}

// Gathers one group's codes. `stimuli` equals the number of times plus the outcomes' total, since
// Add puts a code in one of the two.
struct Sample {
    std::size_t stimuli = 0;
    std::vector<int> times;
    OutcomeCounts outcomes;

    void Add(protocol::ReactionCode code) {
        ++stimuli;
        if (IsReactionTime(code))
            times.push_back(code);
        else
            Count(outcomes, code);
    }
};

}  // namespace

// Relies on the outcome codes being consecutive: one added outside this range would be taken for a
// time.
bool IsReactionTime(protocol::ReactionCode code) {
    return code < protocol::kNoReaction || code > protocol::kNoReactionCorrect;
}

std::size_t OutcomeCounts::Of(protocol::ReactionCode code) const {
    switch (code) {
        case protocol::kNoReaction:
            return noReaction;
        case protocol::kShouldNotReact:
            return shouldNotReact;
        case protocol::kWrongButton:
            return wrongButton;
        case protocol::kNoReactionCorrect:
            return noReactionCorrect;
        default:
            return 0;
    }
}

// With a first of 20 and a width of 5, bin 2 begins at (20 + 2 * 5) * 0.01 = 0.3 s.
double Histogram::LowerSeconds(std::size_t bin) const {
    return (firstHundredths + static_cast<double>(bin) * binHundredths) * kSecondsPerHundredth;
}

double Histogram::UpperSeconds(std::size_t bin) const {
    return LowerSeconds(bin + 1);
}

double Percentile(const std::vector<double>& sorted, double q) {
    if (sorted.empty())
        return std::numeric_limits<double>::quiet_NaN();
    // For four times and q = 25, h = 3 * 25 / 100 = 0.75 and k = 0: three quarters of the way from
    // x(0) to x(1). Clamping q keeps k within the vector.
    const double h = static_cast<double>(sorted.size() - 1) * std::clamp(q, 0.0, 100.0) / 100.0;
    const auto k = static_cast<std::size_t>(std::floor(h));
    // At q = 100, or with a single time, there is no x(k+1) to interpolate towards.
    if (k + 1 >= sorted.size())
        return sorted.back();
    return sorted[k] + (h - static_cast<double>(k)) * (sorted[k + 1] - sorted[k]);
}

TimeFigures FiguresOf(std::vector<int> hundredths, Deviation mad) {
    TimeFigures f;
    f.count = hundredths.size();
    if (hundredths.empty())
        return f;
    // Percentile, front() and back() below depend on this order.
    std::sort(hundredths.begin(), hundredths.end());
    // In hundredths until the end, so the device's values stay exact as long as they can.
    std::vector<double> x(hundredths.begin(), hundredths.end());
    const double n = static_cast<double>(x.size());

    double sum = 0;
    for (double v : x)
        sum += v;
    const double mean = sum / n;
    const double median = Percentile(x, 50);

    auto seconds = [](double h) { return h * kSecondsPerHundredth; };
    f.mean = seconds(mean);
    f.median = seconds(median);
    f.shortest = seconds(x.front());
    f.longest = seconds(x.back());
    f.percentile10 = seconds(Percentile(x, 10));
    f.percentile90 = seconds(Percentile(x, 90));
    f.interquartileRange = seconds(Percentile(x, 75) - Percentile(x, 25));
    if (mad == Deviation::Included) {
        // Distances from the median need a sort of their own: 10, 20, 90 give 10, 0, 70, whose
        // median is 10, so 0.1 s.
        std::vector<double> deviations;
        deviations.reserve(x.size());
        for (double v : x)
            deviations.push_back(std::abs(v - median));
        std::sort(deviations.begin(), deviations.end());
        f.medianAbsoluteDeviation = seconds(Percentile(deviations, 50));
    }
    // One time would divide by n - 1 = 0. For 20 and 30 the mean is 25 and the squares sum to 50,
    // so the deviation is about 7.07 hundredths.
    if (x.size() >= 2) {
        double squares = 0;
        for (double v : x)
            squares += (v - mean) * (v - mean);
        const double sd = std::sqrt(squares / (n - 1));
        f.standardDeviation = seconds(sd);
        // Both values are in hundredths, so the ratio needs no conversion.
        if (mean > 0)
            f.coefficientOfVariation = sd / mean;
    }
    return f;
}

Histogram HistogramOf(const std::vector<int>& hundredths, int binHundredths) {
    Histogram h;
    // A width below 1 is raised to 1, which keeps the divisions below from dividing by zero.
    h.binHundredths = std::max(binHundredths, 1);
    if (hundredths.empty())
        return h;
    const auto [lo, hi] = std::minmax_element(hundredths.begin(), hundredths.end());
    // Times are never negative, so integer division rounds down.
    const int first = std::max(*lo, 0) / h.binHundredths;
    const int last = std::max(*hi, 0) / h.binHundredths;
    // Times 23 and 41 with width 5 give first = 4 and last = 8: five bins starting at 20, with 41
    // in bin 8 - 4 = 4.
    h.firstHundredths = first * h.binHundredths;
    h.counts.assign(static_cast<std::size_t>(last - first + 1), 0);
    for (int t : hundredths)
        ++h.counts[static_cast<std::size_t>(std::max(t, 0) / h.binHundredths - first)];
    return h;
}

Statistics StatisticsOf(const protocol::ResultDetails& details) {
    // Entries and reactions pair by index, so an entry without a reaction code is counted nowhere.
    const std::size_t n = std::min(details.Entries.size(), details.Reactions.size());
    Sample all;
    std::map<protocol::StimulusKinds, Sample> kinds;
    for (std::size_t i = 0; i < n; ++i) {
        const protocol::ReactionCode code = details.Reactions[i];
        all.Add(code);
        kinds[static_cast<protocol::StimulusKinds>(details.Entries[i].Kinds & 0x1F)].Add(code);
    }

    Statistics s;
    s.stimulusCount = all.stimuli;
    s.outcomes = all.outcomes;
    // The histogram must be made first: the next line moves the times away.
    s.histogram = HistogramOf(all.times);
    s.times = FiguresOf(std::move(all.times));
    for (auto& [k, sample] : kinds) {
        s.byKind.push_back({k, protocol::StimulusText(k), sample.stimuli,
                            FiguresOf(std::move(sample.times)), sample.outcomes});
    }
    // The map yields groups by byte value, which would put stimuli without a kind first.
    std::sort(s.byKind.begin(), s.byKind.end(),
              [](const KindStatistics& a, const KindStatistics& b) {
                  return KindOrder(a.kinds, b.kinds);
              });
    return s;
}

}  // namespace tarvolin::report
