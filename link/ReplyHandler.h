#pragma once
// Where an accepted reply goes. The reader thread never calls these directly: it posts a
// call to the UI thread through PostToUi, and the call runs there.

#include <cstdint>
#include <functional>
#include <vector>

#include "protocol/Frame.h"

namespace tarvolin::link {

// Runs the given call on the UI thread later (a queued call); never waits for it.
using PostToUi = std::function<void(std::function<void()>)>;

// The exact bytes of an accepted reply: the frame from index 0 for its kind's length
// (protocol::FrameLength), so a record of it can always be decoded again.
using FrameBytes = std::vector<std::uint8_t>;

class ReplyHandler {
public:
    virtual void ReplyAccepted(const protocol::Reply& reply,
                               const FrameBytes& frame) = 0;  // UI thread
    virtual void DetailsUnavailable() = 0;                    // UI thread

protected:
    ~ReplyHandler() = default;
};

}  // namespace tarvolin::link
