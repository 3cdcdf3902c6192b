/*
 * Drains the line one pass per call, restarting the quiet clock whenever bytes arrive.
 */
#include "link/StaleInput.h"

namespace tarvolin::link {

StaleInputDiscard::StaleInputDiscard() : started_(Clock::now()), lastInput_(started_) {}

bool StaleInputDiscard::Step(TSeriall& link) {
    const std::size_t got = link.DropQueuedInput(kept_);
    const Clock::time_point now = Clock::now();
    if (got > 0) {
        dropped_ += got;
        lastInput_ = now;
    }
    // With the last bytes at 990 ms, the second test still ends it at 1000.
    return now - lastInput_ >= kQuietGap || now - started_ >= kLongest;
}

}  // namespace tarvolin::link
