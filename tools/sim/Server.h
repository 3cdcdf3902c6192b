#pragma once
// The device's event loop: reads command bytes from the terminal, feeds the device model,
// keeps the examination clock and writes replies out, well-formed or, in a fault mode,
// not.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include "tools/sim/Device.h"
#include "tools/sim/Options.h"
#include "tools/sim/Pty.h"

namespace tarvolin::sim {

class Server {
public:
    // stopFd becomes readable when the device is to stop (signals write to it), unplugFd when
    // it is to be pulled out (-1: never). Received bytes are logged to log unless it is null;
    // the caller keeps it.
    Server(const Options& options, std::uint64_t seed, Pty pty, PortLink link, int stopFd,
           std::FILE* log, int unplugFd = -1);

    // Serves until stopFd is readable. Returns the process exit code.
    int Run();

private:
    using Clock = std::chrono::steady_clock;

    struct Segment {
        std::vector<std::uint8_t> Bytes;
        Clock::duration Gap;  // at least this long after the previous write
        bool HangUpAfter = false;
        std::uint64_t Answer = 0;  // which answer these bytes belong to
    };

    void ReadCommands();
    void Log(std::uint8_t byte);
    void Send(const Answer& answer);
    void Enqueue(std::vector<std::uint8_t> bytes, bool hangUpAfter);
    void WriteDue();
    bool HalfReplyDelivered() const;
    bool LineSetUp() const;
    void Vanish();
    void Unplug();
    void DetachLink();
    void ComeBack();
    std::optional<Clock::time_point> NextWake() const;

    Options options_;
    Device device_;
    std::mt19937_64 faultRng_;
    std::optional<Pty> pty_;
    PortLink link_;
    int stopFd_;
    int unplugFd_;
    std::FILE* log_;
    Clock::time_point started_ = Clock::now();

    std::optional<Clock::time_point> examinationEnds_;
    std::optional<Clock::time_point> hangUpBy_;
    std::optional<Clock::time_point> comeBackAt_;
    bool hungUp_ = false;  // the hang-up fault strikes once
    std::deque<Segment> out_;
    Clock::time_point lastWrite_{};
    bool blocked_ = false;           // the terminal's buffer was full at the last write
    bool unplugged_ = false;         // pulled out: the device runs on and keeps what it has to say
    std::uint64_t answers_ = 0;      // answers enqueued so far
    std::uint64_t lastWritten_ = 0;  // the answer bytes were last written from
    std::vector<std::uint8_t> lastWhole_;  // that answer, whole
    std::uint64_t lastWholeId_ = 0;
};

}  // namespace tarvolin::sim
