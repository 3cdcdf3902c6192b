/*
 * Produces an examination by drawing one reaction code per stimulus, then condenses those codes
 * into summary counters and times. A code is either an outcome constant or a reaction time in
 * hundredths of a second, so both functions depend on the two ranges staying apart. Examine draws
 * from the caller's generator, and the order of its draws is part of what makes a seed repeatable.
 */
#include "tools/sim/Examinee.h"

#include <algorithm>
#include <cmath>

#include "protocol/ResultTexts.h"

namespace tarvolin::sim {
namespace {

constexpr double kNoReactionChance = 0.04;
constexpr double kWrongControlChance = 0.06;
constexpr double kNeedlessReactionChance = 0.12;
constexpr double kBetweenStimuliChance = 0.05;  // per gap between two stimuli

// Fastest believable reaction; the slowest must stay below the outcome codes (240..243).
constexpr int kFastest = 12;
// A time reaching kNoReaction would be taken by Summarize for an outcome instead of a valid
// reaction.
constexpr int kSlowest = protocol::kNoReaction - 1;

bool Chance(std::mt19937_64& rng, double p) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(rng) < p;
}

}  // namespace

Examination Examine(const Program& program, const Layout& layout, std::mt19937_64& rng) {
    Examination exam;
    exam.Details.Duration = program.Duration;
    exam.Details.Entries = program.Stimuli;

    // Compound stimuli take longer to sort out; each examinee is a little faster or slower.
    const double median =
        (program.Compound ? 0.48 : 0.36) * std::lognormal_distribution<double>(0.0, 0.1)(rng);
    // The first parameter is the logarithm of the median, not the median itself, hence std::log;
    // times are drawn in seconds.
    std::lognormal_distribution<double> reactionTime(std::log(median), 0.22);

    const auto& stimuli = program.Stimuli;
    for (std::size_t i = 0; i < stimuli.size(); ++i) {
        const std::uint8_t answers = layout.AnswersFor(stimuli[i].Kinds);
        protocol::ReactionCode code;
        if (answers == 0) {
            code = Chance(rng, kNeedlessReactionChance) ? protocol::kShouldNotReact
                                                        : protocol::kNoReactionCorrect;
        } else if (Chance(rng, kNoReactionChance)) {
            code = protocol::kNoReaction;
        } else if (answers != kAllControls && Chance(rng, kWrongControlChance)) {
            code = protocol::kWrongButton;
        } else {
            // A reaction belongs to its stimulus only until the next one is shown.
            const int next =
                i + 1 < stimuli.size() ? Hundredths(stimuli[i + 1]) : program.Duration * 100;
            // Stimuli at 10.00 and 11.50 s leave 1150 - 1000 - 5 = 145, so a drawn 180 is recorded
            // as 145. A very short gap is raised to kFastest, which keeps the bounds of the second
            // clamp in order.
            const int limit = std::clamp(next - Hundredths(stimuli[i]) - 5, kFastest, kSlowest);
            const int t = static_cast<int>(std::lround(reactionTime(rng) * 100.0));
            code = static_cast<protocol::ReactionCode>(std::clamp(t, kFastest, limit));
        }
        exam.Details.Reactions.push_back(code);
        if (i + 1 < stimuli.size() && Chance(rng, kBetweenStimuliChance))
            ++exam.BetweenStimuli;
    }
    return exam;
}

protocol::SummaryResults Summarize(const Examination& examination) {
    protocol::SummaryResults s;
    int total = 0;
    int fastest = protocol::kNoTime;
    int slowest = 0;
    for (protocol::ReactionCode code : examination.Details.Reactions) {
        switch (code) {
            case protocol::kNoReaction:
                ++s.BrakRN;
                break;
            case protocol::kShouldNotReact:
                ++s.NienalR;
                break;
            case protocol::kWrongButton:
                ++s.Niewlp;
                break;
            case protocol::kNoReactionCorrect:
                ++s.BrakRP;
                break;
            default:
                ++s.POP;
                total += code;
                fastest = std::min<int>(fastest, code);
                slowest = std::max<int>(slowest, code);
        }
    }
    // The count is an int but its field is one byte, so it sticks at 255 instead of wrapping.
    s.ReakPom = static_cast<std::uint8_t>(std::min(examination.BetweenStimuli, 255));
    // Without a single valid reaction there is no average to divide out, so the three times get
    // the no-time code.
    if (s.POP == 0) {
        s.Srednia = s.Min = s.Max = protocol::kNoTime;
    } else {
        // Rounds to the nearest hundredth, halves upward: times 36 and 41 average 38.5 and give
        // 39.
        s.Srednia = static_cast<std::uint8_t>(std::lround(double(total) / s.POP));
        s.Min = static_cast<std::uint8_t>(fastest);
        s.Max = static_cast<std::uint8_t>(slowest);
    }
    return s;
}

}  // namespace tarvolin::sim
