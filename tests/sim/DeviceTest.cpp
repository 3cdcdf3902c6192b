/*
 * Drives the simulated device in memory, byte by byte and without a port or a clock, and checks
 * its programs, its answers and the examinees it makes up. Feed passes bytes to a Device and keeps
 * only the reply to the last one, while expected replies come from the same program and layout
 * tables that the device is meant to serve. An examination needs a start byte, then
 * FinishExamination, and only then does a results request yield a table. Results depend on a seed,
 * so the tests either repeat one seed or sweep many.
 */
#include "tools/sim/Device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <string>

#include "protocol/ResultTexts.h"
#include "tests/sim/Recount.h"
#include "tools/sim/Examinee.h"
#include "tools/sim/Programs.h"

namespace tarvolin::sim {
namespace {

namespace p = tarvolin::protocol;
using Bytes = std::vector<std::uint8_t>;

// Feeds bytes one by one; the answer to the last byte, if any.
std::optional<Answer> Feed(Device& device, const Bytes& bytes) {
    // Each byte overwrites the answer before it, so a reply in the middle of a sequence is lost if
    // the last byte draws none. No bytes give no answer.
    std::optional<Answer> last;
    for (std::uint8_t b : bytes)
        last = device.Receive(b).Reply;
    return last;
}

p::ProgramDetails ProgramReply(int n) {
    return {ProgramNumber(n).Duration, ProgramNumber(n).Stimuli};
}

TEST(Programs, FitAResultsFrameAndKeepTheirCaptionsLengths) {
    // Only programs 1 to 5 have their length checked here; for the others the map has no entry and
    // the comparison is skipped.
    const std::map<int, int> captionSeconds = {{1, 40}, {2, 110}, {3, 120}, {4, 120}, {5, 120}};
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE("program " + std::to_string(n));
        const Program& program = ProgramNumber(n);
        if (captionSeconds.count(n)) {
            EXPECT_EQ(program.Duration, captionSeconds.at(n));
        }
        ASSERT_FALSE(program.Stimuli.empty());
        EXPECT_LE(program.Stimuli.size(), p::kReactionRoom);

        // Starting below zero lets a first stimulus at time 0 pass the strictly rising check.
        int before = -1;
        bool severalKinds = false;
        for (const p::StimulusEntry& e : program.Stimuli) {
            EXPECT_LT(e.Hundredths, 100);
            EXPECT_GT(Hundredths(e), before) << "times must rise";
            before = Hundredths(e);
            // Kinds is a mask of five bits, so 1 to 31 are valid. For example 5 is binary 00101,
            // two kinds at once, which only a compound program may show.
            EXPECT_TRUE(e.Kinds != 0 && e.Kinds < 32) << int(e.Kinds);
            const int kinds = std::popcount(e.Kinds);
            if (!program.Compound) {
                EXPECT_EQ(kinds, 1) << "a simple program shows one kind at a time";
            }
            severalKinds |= kinds > 1;
        }
        EXPECT_LT(before, program.Duration * 100) << "last stimulus inside the program";
        // The flag must match the table both ways: a program marked compound needs at least one
        // stimulus of several kinds.
        EXPECT_EQ(program.Compound, severalKinds);
    }
    EXPECT_TRUE(ProgramNumber(4).Compound);
}

TEST(Device, AnswersEachRequestWithItsReply) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<Answer> answer;
    };
    // Detail requests step by 8 from one number to the next: programs 1, 5 and 9 are 0x0C, 0x2C
    // and 0x4C, and layouts 1 and 9 are 0x0E and 0x4E. In the aborted case the second 0x00 ends
    // the examination that 0x02 began, so no results are left to send.
    const Case cases[] = {
        {"program 1 details", {0x00, 0x0C}, p::Reply{ProgramReply(1)}},
        {"program 9 details", {0x00, 0x4C}, p::Reply{ProgramReply(9)}},
        {"details without the neutral byte", {0x2C}, p::Reply{ProgramReply(5)}},
        // A clear bit marks a control that answers: layout 1 has red on PR, orange on LR,
        // green on PN, high on LN and low on none.
        {"layout 1 details",
         {0x00, 0x0E},
         p::Reply{p::LayoutDetails{{0x0E, 0x0D, 0x0B, 0x07, 0x0F}}}},
        {"layout 9 details", {0x00, 0x4E}, p::Reply{LayoutNumber(9).Details()}},
        {"results before any examination", {0xE1}, p::DetailsUnavailable{}},
        {"results of an aborted examination", {0x00, 0x02, 0x00, 0xE1}, p::DetailsUnavailable{}},
        {"neutral byte", {0x00}, std::nullopt},
        {"send parameters", {0x85, 0xA3, 0xC0}, std::nullopt},
        {"start", {0x00, 0x02}, std::nullopt},
    };
    for (const Case& c : cases) {
        Device device(1);
        EXPECT_EQ(Feed(device, c.bytes), c.answer) << c.what;
    }
}

TEST(Device, KeepsTheProgramAndLayoutOfTheLastCompleteParameterSequence) {
    struct Case {
        Bytes bytes;
        int program, layout;
    };
    // The number n is coded as 0x81 + 2n for a program and 0xA1 + 2n for a layout, so 0x93 and
    // 0xB3 are both 9. A choice counts only when program, layout and 0xC0 follow each other
    // directly; until then the former pair stays, which is 1 and 1 on a new device.
    const Case cases[] = {
        {{}, 1, 1},
        {{0x85, 0xA3, 0xC0}, 2, 1},
        {{0x93, 0xB3, 0xC0}, 9, 9},
        {{0x85, 0xA3, 0xC0, 0x8B, 0xAB, 0xC0}, 5, 5},
        {{0x85, 0xA3}, 1, 1},                    // never closed
        {{0x85, 0x00, 0xA5, 0xC0}, 1, 1},        // interrupted
        {{0xA5, 0xC0}, 1, 1},                    // layout without program
        {{0x85, 0xC0}, 1, 1},                    // program without layout
        {{0x85, 0xA3, 0xC0, 0x87}, 2, 1},        // a lone program byte changes nothing
        {{0x85, 0xA3, 0xC0, 0xC0}, 2, 1},        // a second closing byte neither
        {{0x85, 0x87, 0xA5, 0xC0}, 3, 2},        // a fresh program byte starts over
        {{0x81, 0xA3, 0xC0}, 1, 1},              // program 0 is no program
        {{0x95, 0xA3, 0xC0}, 1, 1},              // nor is 10
        {{0x85, 0xA3, 0xC0, 0x00, 0x02}, 2, 1},  // an examination keeps the choice
    };
    for (const Case& c : cases) {
        Device device(1);
        Feed(device, c.bytes);
        EXPECT_EQ(device.Program(), c.program) << ::testing::PrintToString(c.bytes);
        EXPECT_EQ(device.Layout(), c.layout) << ::testing::PrintToString(c.bytes);
    }
}

TEST(Device, UnknownBytesAreNotedAndChangeNothing) {
    for (std::uint8_t byte : {0x01, 0x03, 0x04, 0x06, 0x54, 0x80, 0xC1, 0xE0, 0xFF}) {
        Device device(1);
        // An examination is left running so that the loop can show that an unknown byte does not
        // abort it, as the neutral byte would.
        Feed(device, {0x85, 0xA3, 0xC0, 0x02});
        const Response r = device.Receive(byte);
        EXPECT_TRUE(r.Unknown) << int(byte);
        EXPECT_FALSE(r.Reply) << int(byte);
        EXPECT_TRUE(device.ExaminationRunning()) << int(byte);
        EXPECT_EQ(device.Program(), 2);
    }
    Device device(1);
    // A known byte is not reported as unknown even where it has no effect, such as a 0xC0 that
    // closes no sequence.
    EXPECT_FALSE(device.Receive(0x0C).Unknown);
    EXPECT_FALSE(device.Receive(0xC0).Unknown);
}

TEST(Device, AnExaminationRunsTheChosenProgramAndKeepsItsResultsUntilTheNextStart) {
    Device device(3);
    Feed(device, {0x89, 0xA9, 0xC0, 0x00});
    const Response started = device.Receive(0x02);
    EXPECT_TRUE(started.Started);
    EXPECT_EQ(device.ExaminationSeconds(), 120);
    EXPECT_EQ(Feed(device, {0xE1}), Answer{p::DetailsUnavailable{}}) << "not over yet";

    // The caller decides when the examination is over, so the 120 seconds need not pass here.
    const p::SummaryResults summary = device.FinishExamination();
    EXPECT_FALSE(device.ExaminationRunning());
    const auto answer = Feed(device, {0xE1});
    // The std::get calls below need a Reply inside, so the test stops here if there is none.
    ASSERT_TRUE(answer && std::holds_alternative<p::Reply>(*answer));
    const auto& details = std::get<p::ResultDetails>(std::get<p::Reply>(*answer));
    EXPECT_EQ(details.Duration, 120);
    EXPECT_EQ(details.Entries, ProgramNumber(4).Stimuli);
    testing::ExpectSummaryAgrees(details, summary);

    EXPECT_EQ(Feed(device, {0xE1}), answer) << "asked twice, answered twice";
    EXPECT_EQ(Feed(device, {0x00, 0x0C}), Answer{p::Reply{ProgramReply(1)}});
    Feed(device, {0x00});
    EXPECT_EQ(Feed(device, {0xE1}), answer) << "idle requests keep the results";
    // The old table goes when the new examination starts, not when it ends.
    Feed(device, {0x00, 0x02});
    EXPECT_EQ(Feed(device, {0xE1}), Answer{p::DetailsUnavailable{}}) << "a new start drops them";
}

TEST(Examinee, SummaryAgreesWithTheTableForEverySeedProgramAndLayout) {
    for (std::uint64_t seed = 0; seed < 60; ++seed) {
        for (int program = 1; program <= 9; ++program) {
            for (int layout = 1; layout <= 9; ++layout) {
                // A fresh generator for each combination means that the seed, program and layout
                // in the trace are enough to repeat a failure.
                std::mt19937_64 rng(seed);
                const Examination exam = Examine(ProgramNumber(program), LayoutNumber(layout), rng);
                const auto& d = exam.Details;
                SCOPED_TRACE("seed " + std::to_string(seed) + " program " +
                             std::to_string(program) + " layout " + std::to_string(layout));
                ASSERT_EQ(d.Entries, ProgramNumber(program).Stimuli);
                ASSERT_EQ(d.Reactions.size(), d.Entries.size());
                for (std::size_t i = 0; i < d.Reactions.size(); ++i) {
                    const p::ReactionCode code = d.Reactions[i];
                    // An empty mask means that no control answers this stimulus, so holding still
                    // is right and reacting is the mistake.
                    const std::uint8_t answers =
                        LayoutNumber(layout).AnswersFor(d.Entries[i].Kinds);
                    if (answers == 0) {
                        ASSERT_TRUE(code == p::kShouldNotReact || code == p::kNoReactionCorrect)
                            << "stimulus " << i << " wants no reaction, got " << int(code);
                    } else {
                        ASSERT_TRUE(code != p::kShouldNotReact && code != p::kNoReactionCorrect)
                            << "stimulus " << i << " wants a reaction, got " << int(code);
                    }
                    // Codes below kNoReaction are reaction times in hundredths of a second. With
                    // stimuli at 320 and 400 the code must stay under 80, or the reaction would
                    // fall to the next stimulus.
                    if (code < p::kNoReaction) {
                        ASSERT_GT(code, 0);
                        if (i + 1 < d.Entries.size()) {
                            ASSERT_LT(Hundredths(d.Entries[i]) + code, Hundredths(d.Entries[i + 1]))
                                << "reaction " << i << " runs into the next stimulus";
                        }
                    }
                }
                testing::ExpectSummaryAgrees(d, Summarize(exam));
                EXPECT_EQ(Summarize(exam).ReakPom, exam.BetweenStimuli);
                // The expectations above do not end the test by themselves; leaving at the first
                // bad combination keeps 4860 runs from repeating the same failure.
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

TEST(Examinee, MakesEveryKindOfMistakeNowAndThenAndIsSlowerOnCompoundStimuli) {
    std::map<int, int> codes;
    int between = 0;
    std::vector<int> simpleTimes, compoundTimes;
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        for (int program : {3, 4}) {
            std::mt19937_64 rng(seed);
            const Examination exam = Examine(ProgramNumber(program), LayoutNumber(1), rng);
            between += exam.BetweenStimuli;
            for (p::ReactionCode code : exam.Details.Reactions) {
                if (code >= p::kNoReaction)
                    ++codes[code];
                else
                    (program == 4 ? compoundTimes : simpleTimes).push_back(code);
            }
        }
    }
    for (int code : {240, 241, 242, 243})
        EXPECT_GT(codes[code], 0) << "never saw " << code;
    EXPECT_GT(between, 0);
    const int total = static_cast<int>(simpleTimes.size() + compoundTimes.size());
    // Code 243 is a correct non-reaction and is left out of the mistakes. The limit is strict:
    // 1000 timed reactions allow 199 mistakes, not 200.
    EXPECT_GT(total, 5 * (codes[240] + codes[241] + codes[242])) << "mistakes are the exception";

    auto median = [](std::vector<int> v) {
        // The vector is a copy, so reordering it leaves the caller's alone. It must not be empty,
        // and an even count gives the upper middle value: 30 and 40 give 40.
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const int simple = median(simpleTimes), compound = median(compoundTimes);
    EXPECT_GE(simple, 28);
    EXPECT_LE(simple, 45);
    EXPECT_GT(compound, simple);
    EXPECT_LE(compound, 60);
}

TEST(Device, TheSameSeedGivesTheSameExamination) {
    auto run = [](std::uint64_t seed) {
        Device device(seed);
        Feed(device, {0x93, 0xA3, 0xC0, 0x00, 0x02});
        const p::SummaryResults summary = device.FinishExamination();
        return std::pair{summary, Feed(device, {0xE1})};
    };
    EXPECT_EQ(run(42), run(42));
    // Only the results answers are compared, since two different tables could still boil down to
    // the same summary.
    EXPECT_NE(run(42).second, run(43).second);
}

}  // namespace
}  // namespace tarvolin::sim
