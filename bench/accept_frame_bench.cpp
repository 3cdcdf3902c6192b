// Time per AcceptFrame call: the receiver asks after every poll, so the common case is a
// frame that is not complete yet, and the rare one a full decode.
#include <benchmark/benchmark.h>

#include "protocol/Frame.h"
#include "protocol/FrameBuilder.h"

using namespace tarvolin::protocol;

namespace {

std::vector<StimulusEntry> Entries(std::size_t count) {
    std::vector<StimulusEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        // The last value has a single bit set, cycling through five: entry 7 is {7, 50, 4}, as 7 %
        // 5 = 2. The index is cut to a byte, so it would start again at entry 256.
        entries.push_back(
            {static_cast<std::uint8_t>(i), 50, static_cast<std::uint8_t>(1u << (i % 5))});
    }
    return entries;
}

// Callers build the frame beforehand, so the loop times AcceptFrame alone, on the same bytes in
// each pass. DoNotOptimize keeps the call from being dropped for its unused result.
void Run(benchmark::State& state, const Frame& frame) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(AcceptFrame(frame));
    }
}

void ResetPattern(benchmark::State& state) {
    Frame frame{};
    ResetFrame(frame);
    Run(state, frame);
}

void Summary(benchmark::State& state) {
    Run(state, FrameHolding(EncodeReply(SummaryResults{35, 21, 80, 17, 1, 2, 3, 4, 5})));
}

void ProgramDetails106(benchmark::State& state) {
    Run(state, FrameHolding(EncodeReply(ProgramDetails{40, Entries(kEntryRoom)})));
}

void ResultDetails100(benchmark::State& state) {
    // Entries and reactions take the same count because they are paired by index. The parentheses
    // ask for that many copies of 35; braces would list two codes.
    ResultDetails r{120, Entries(kReactionRoom), std::vector<ReactionCode>(kReactionRoom, 35)};
    Run(state, FrameHolding(EncodeReply(r)));
}

void Layout(benchmark::State& state) {
    Run(state, FrameHolding(EncodeReply(LayoutDetails{{0x0E, 0x0D, 0x0B, 0x07, 0x0F}})));
}

void DetailsUnavailableAnswer(benchmark::State& state) {
    Run(state, FrameHolding(EncodeDetailsUnavailable()));
}

}  // namespace

BENCHMARK(ResetPattern);
BENCHMARK(Summary);
BENCHMARK(ProgramDetails106);
BENCHMARK(ResultDetails100);
BENCHMARK(Layout);
BENCHMARK(DetailsUnavailableAnswer);
