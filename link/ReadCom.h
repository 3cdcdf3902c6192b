#pragma once
// TReadCom: one reader thread whose whole work is one TSeriall::ReadReply call.
//
// CONTRACT (kept stable for the window).
// House rules for everyone working here: CONTRIBUTING.md at the top of the repository.

#include <atomic>
#include <cstdint>
#include <thread>

#include "link/ReplyHandler.h"
#include "link/Seriall_Unit.h"

namespace tarvolin::link {

class TReadCom {
public:
    // Clears the link's stop request and starts the thread. Accepted replies and the
    // details-unavailable notice are posted to the UI thread and given to `handler` there,
    // unless a stop was requested on the link after this reader started: then they are
    // dropped. Posted calls stay safe if they run after the reader or the link is gone.
    TReadCom(TSeriall& link, PostToUi post, ReplyHandler& handler);
    ~TReadCom();  // waits for the thread (callers stop it first)
    TReadCom(const TReadCom&) = delete;
    TReadCom& operator=(const TReadCom&) = delete;

    bool Finished() const;  // ReadReply has returned

private:
    void Run(TSeriall& link, PostToUi post, ReplyHandler& handler, std::uint64_t startEpoch);

    std::atomic<bool> finished_{false};
    std::thread thread_;  // last member: starts once the rest is built
};

}  // namespace tarvolin::link
