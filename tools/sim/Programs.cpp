#include "tools/sim/Programs.h"

#include <cassert>

namespace tarvolin::sim {
namespace {

struct ProgramPlan {
    int duration;        // seconds
    int count;           // stimuli
    std::uint8_t kinds;  // kinds to draw from
    bool compound;
    std::uint32_t seed;  // the program's own fixed sequence
};

// 1..5 keep the lengths their captions promise; 6..9 stand in for the user's own.
constexpr std::array<ProgramPlan, 9> kPlans{{
    {40, 20, kRed | kOrange | kGreen, false, 11},
    {110, 30, kRed | kOrange | kGreen | kHigh | kLow, false, 12},
    {120, 20, kRed | kOrange | kGreen | kHigh | kLow, false, 13},
    {120, 33, kRed | kOrange | kGreen | kHigh | kLow, true, 14},
    {120, 27, kRed | kOrange | kGreen | kHigh | kLow, false, 15},
    {60, 24, kRed | kOrange | kGreen, false, 16},
    {90, 36, kHigh | kLow, false, 17},
    {150, 60, kRed | kOrange | kGreen | kHigh | kLow, true, 18},
    {240, 100, kRed | kOrange | kGreen | kHigh | kLow, false, 19},
}};

// A fixed little generator, not <random>: the programs must be the same on every build.
struct Lcg {
    std::uint32_t state;
    std::uint32_t Next(std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

std::uint8_t OneKindOf(std::uint8_t kinds, Lcg& lcg) {
    std::vector<std::uint8_t> bits;
    for (int b = 0; b < kKindCount; ++b) {
        if (kinds & (1 << b))
            bits.push_back(static_cast<std::uint8_t>(1 << b));
    }
    return bits[lcg.Next(static_cast<std::uint32_t>(bits.size()))];
}

Program Build(const ProgramPlan& plan) {
    assert(plan.count <= static_cast<int>(kMaxStimuli));
    Program p;
    p.Duration = static_cast<std::uint8_t>(plan.duration);
    p.Compound = plan.compound;
    Lcg lcg{plan.seed};
    // Evenly spread over the program with up to half a step of jitter, two quiet seconds at
    // each end, so times rise strictly and the last stimulus still gets its reaction.
    const int span = (plan.duration - 4) * 100;
    const int step = span / plan.count;
    for (int i = 0; i < plan.count; ++i) {
        const int at =
            200 + i * step + static_cast<int>(lcg.Next(static_cast<std::uint32_t>(step / 2)));
        std::uint8_t kinds = OneKindOf(plan.kinds, lcg);
        if (plan.compound) {
            // Two thirds get a second kind, some a third.
            const int extra = lcg.Next(3) == 0 ? 0 : 1 + static_cast<int>(lcg.Next(3) == 0);
            for (int k = 0; k < extra; ++k)
                kinds |= OneKindOf(static_cast<std::uint8_t>(plan.kinds & ~kinds), lcg);
        }
        p.Stimuli.push_back(
            {static_cast<std::uint8_t>(at / 100), static_cast<std::uint8_t>(at % 100), kinds});
    }
    return p;
}

const std::array<Layout, 9> kLayouts{{
    //  red         orange      green       high        low
    {{kPR, kLR, kPN, kLN, 0}},
    {{kPR, 0, kPR, kLR, kLR}},
    {{kPR | kLR, 0, kPN | kLN, 0, 0}},
    {{kPR, kPR, kPR, kPN, kPN}},
    {{kLR, kPN, kLN, kPR, 0}},
    {{0, kPR, 0, kLR, kPN}},
    {{kPR | kPN, kLR | kLN, kPR | kLR, 0, kPN | kLN}},
    {{kLN, kLN, kPN, kPN, 0}},
    {{kPR, kPR, kPR, kPR, kPR}},
}};

}  // namespace

std::uint8_t Layout::AnswersFor(protocol::StimulusKinds kinds) const {
    std::uint8_t controls = 0;
    for (int b = 0; b < kKindCount; ++b) {
        if (kinds & (1 << b))
            controls |= Answers[static_cast<std::size_t>(b)];
    }
    return controls;
}

protocol::LayoutDetails Layout::Details() const {
    protocol::LayoutDetails details;
    // On the wire a clear bit marks a control that answers.
    for (std::size_t row = 0; row < Answers.size(); ++row)
        details.Rows[row] = static_cast<std::uint8_t>(kAllControls & ~Answers[row]);
    return details;
}

const Program& ProgramNumber(int number) {
    static const std::array<Program, 9> programs = [] {
        std::array<Program, 9> all;
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = Build(kPlans[i]);
        return all;
    }();
    assert(number >= 1 && number <= 9);
    return programs[static_cast<std::size_t>(number - 1)];
}

const Layout& LayoutNumber(int number) {
    assert(number >= 1 && number <= 9);
    return kLayouts[static_cast<std::size_t>(number - 1)];
}

}  // namespace tarvolin::sim
