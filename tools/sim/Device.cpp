/*
 * Turns command bytes, one per call, into state changes and at most one reply. Chosen parameters
 * wait in the pending fields until the closing byte makes them current. A start byte computes the
 * whole examination at once; the caller decides when its time is up and calls FinishExamination,
 * which moves it to completed_, where later results requests find it.
 */
#include "tools/sim/Device.h"

#include <cassert>

#include "protocol/Commands.h"

namespace tarvolin::sim {
namespace {

namespace p = tarvolin::protocol;

// The number n (1..9) for which family(n) == byte, if any.
template <typename Family>
std::optional<int> NumberOf(std::uint8_t byte, Family family) {
    for (int n = p::kFirstNumber; n <= p::kLastNumber; ++n) {
        if (family(n) == byte)
            return n;
    }
    return std::nullopt;
}

p::ProgramDetails ProgramAnswer(int number) {
    const Program& program = ProgramNumber(number);
    return {program.Duration, program.Stimuli};
}

}  // namespace

Response Device::Receive(std::uint8_t byte) {
    Response r;
    // Cleared before the byte is examined, so only a branch that sets stage_ again keeps the
    // sequence alive: program 3, start, layout 2, closing byte changes neither parameter.
    const Stage stage = stage_;
    stage_ = Stage::None;

    if (auto n = NumberOf(byte, p::ProgramParameterByte)) {
        pendingProgram_ = *n;
        stage_ = Stage::HaveProgram;
    } else if (auto n = NumberOf(byte, p::LayoutParameterByte)) {
        if (stage == Stage::HaveProgram) {
            pendingLayout_ = *n;
            stage_ = Stage::HaveLayout;
        }
    } else if (byte == p::kParametersClosingByte) {
        if (stage == Stage::HaveLayout) {
            program_ = pendingProgram_;
            layout_ = pendingLayout_;
        }
    } else if (byte == p::kNeutralByte) {
        // Idle it means nothing; during an examination it stops it, results and all.
        running_.reset();
    } else if (byte == p::kStartByte) {
        // The old results go first, so a results request during the new run gets
        // DetailsUnavailable. rng_ is not reseeded, so repeating a program continues its random
        // stream.
        completed_.reset();
        running_ = Examine(ProgramNumber(program_), LayoutNumber(layout_), rng_);
        r.Started = true;
    } else if (byte == p::kResultsDetailsRequestByte) {
        r.Reply = ResultsAnswer();
    } else if (auto n = NumberOf(byte, p::ProgramDetailsRequestByte)) {
        r.Reply = p::Reply{ProgramAnswer(*n)};
    } else if (auto n = NumberOf(byte, p::LayoutDetailsRequestByte)) {
        r.Reply = p::Reply{LayoutNumber(*n).Details()};
    } else {
        r.Unknown = true;
    }
    return r;
}

int Device::ExaminationSeconds() const {
    return running_ ? running_->Details.Duration : 0;
}

p::SummaryResults Device::FinishExamination() {
    assert(running_);
    completed_ = std::move(running_);
    // Moving from an optional leaves it engaged; without this reset ExaminationRunning would stay
    // true.
    running_.reset();
    return Summarize(*completed_);
}

Answer Device::ResultsAnswer() const {
    if (!completed_)
        return p::DetailsUnavailable{};
    return p::Reply{completed_->Details};
}

p::Reply Device::ReplyOtherThan(p::ReplyKind kind) const {
    switch (kind) {
        case p::ReplyKind::ProgramDetails:
            return LayoutNumber(layout_).Details();
        case p::ReplyKind::LayoutDetails:
            return ProgramAnswer(program_);
        case p::ReplyKind::Summary:
            if (completed_)
                return completed_->Details;
            // With nothing completed there are no result details to give, so the current program's
            // details serve instead.
            return ProgramAnswer(program_);
        case p::ReplyKind::ResultDetails:
            if (completed_)
                return Summarize(*completed_);
            return LayoutNumber(layout_).Details();
    }
    return LayoutNumber(layout_).Details();
}

}  // namespace tarvolin::sim
