#pragma once
// What START does before its request goes out. The device answers START only when the
// examination ends, so whatever the line holds at that moment belongs to an earlier wait: the
// late summary of an examination the examiner cancelled, for instance. Such bytes must not
// become the start of the new examination's frame, or the reader would take the old result
// for the new one. They are dropped, and kept (up to a frame) for whoever wants to know what
// the earlier examination sent.
//
// A reply may still be on its way when START is pressed. Dropping only the part already
// queued would leave its tail at the start of the next frame, where the decoder, which reads
// fixed offsets from index 0, could never find the new reply. So the discard goes on until
// the line has been quiet for longer than any gap inside a reply, within a bound that a
// chattering line cannot stretch.
//
// It runs in steps, so the UI thread serves its events in between like every other wait:
//
//     link::StaleInputDiscard discard;
//     while (!discard.Step(link))
//         serve events for a moment;
//     discard.Bytes();  // the first frame's worth of what was dropped

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/Seriall_Unit.h"

namespace tarvolin::link {

class StaleInputDiscard {
public:
    using Clock = std::chrono::steady_clock;

    // At 9600 baud a byte takes 1.04 ms; a USB adapter may hold bytes back for up to 16 ms
    // before it passes them on, and a pseudo-terminal for a few. A reply never pauses longer.
    static constexpr std::chrono::milliseconds kQuietGap{30};
    // A whole frame buffer's worth of bytes takes 733 ms at 9600 baud.
    static constexpr std::chrono::milliseconds kLongest{1000};

    StaleInputDiscard();

    // UI thread, no reader running. Drops what is queued now; true once the line has been
    // quiet for kQuietGap, or kLongest has passed since the discard began.
    bool Step(TSeriall& link);

    // What was dropped, in arrival order, up to a frame's size.
    const std::vector<std::uint8_t>& Bytes() const { return kept_; }
    // How many bytes were dropped in all.
    std::size_t Dropped() const { return dropped_; }

private:
    Clock::time_point started_;
    Clock::time_point lastInput_;
    std::vector<std::uint8_t> kept_;
    std::size_t dropped_ = 0;
};

}  // namespace tarvolin::link
