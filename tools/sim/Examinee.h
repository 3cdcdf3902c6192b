#pragma once
// A simulated examinee: reacts to each stimulus of a program under a layout, with
// plausible times and now and then each kind of mistake.

#include <cstdint>
#include <random>

#include "protocol/Frame.h"
#include "tools/sim/Programs.h"

namespace tarvolin::sim {

struct Examination {
    protocol::ResultDetails Details;  // one reaction code per stimulus
    int BetweenStimuli = 0;           // reactions while no stimulus was shown
};

Examination Examine(const Program& program, const Layout& layout, std::mt19937_64& rng);

// The counters and times of the summary, from the same per-stimulus codes.
protocol::SummaryResults Summarize(const Examination& examination);

}  // namespace tarvolin::sim
