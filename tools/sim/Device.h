#pragma once
// What the device does with each command byte, apart from any I/O and any clock: the
// server feeds it bytes, tells it when an examination's time is up and sends what it
// answers.

#include <cstdint>
#include <optional>
#include <random>
#include <variant>

#include "protocol/Frame.h"
#include "tools/sim/Examinee.h"

namespace tarvolin::sim {

using Answer = std::variant<protocol::Reply, protocol::DetailsUnavailable>;

struct Response {
    std::optional<Answer> Reply;  // to send now
    bool Started = false;         // an examination began; it lasts ExaminationSeconds()
    bool Unknown = false;         // the byte means nothing to the device
};

class Device {
public:
    explicit Device(std::uint64_t seed) : rng_(seed) {}

    Response Receive(std::uint8_t byte);

    bool ExaminationRunning() const { return running_.has_value(); }
    int ExaminationSeconds() const;
    // Ends the running examination; its summary is the answer.
    protocol::SummaryResults FinishExamination();

    int Program() const { return program_; }
    int Layout() const { return layout_; }

    // A well-formed reply of some other kind, for a device that answers the wrong thing.
    protocol::Reply ReplyOtherThan(protocol::ReplyKind kind) const;

private:
    Answer ResultsAnswer() const;

    std::mt19937_64 rng_;
    int program_ = 1;
    int layout_ = 1;
    // The send-parameters sequence so far: a program byte, then a layout byte, then the
    // closing byte. Any other byte in between drops it.
    enum class Stage { None, HaveProgram, HaveLayout };
    Stage stage_ = Stage::None;
    int pendingProgram_ = 1;
    int pendingLayout_ = 1;
    std::optional<Examination> running_;
    std::optional<Examination> completed_;
};

}  // namespace tarvolin::sim
