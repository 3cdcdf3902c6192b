#pragma once
// Where an accepted reply goes. The reader thread never calls these directly: it posts a
// call to the UI thread through PostToUi, and the call runs there.

#include <functional>

#include "protocol/Frame.h"

namespace tarvolin::link {

// Runs the given call on the UI thread later (a queued call); never waits for it.
using PostToUi = std::function<void(std::function<void()>)>;

class ReplyHandler {
public:
    virtual void ReplyAccepted(const protocol::Reply& reply) = 0;  // UI thread
    virtual void DetailsUnavailable() = 0;                         // UI thread

protected:
    ~ReplyHandler() = default;
};

}  // namespace tarvolin::link
