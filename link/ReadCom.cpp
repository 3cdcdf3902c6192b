#include "link/ReadCom.h"

#include <utility>

namespace tarvolin::link {

TReadCom::TReadCom(TSeriall& link, PostToUi post, ReplyHandler& handler) {
    link.ClearStopRequest();
    // A stop requested from here on makes the UI drop what this reader hands over.
    const std::uint64_t startEpoch = link.stopEpoch_->load();
    thread_ = std::thread(&TReadCom::Run, this, std::ref(link), std::move(post), std::ref(handler),
                          startEpoch);
}

TReadCom::~TReadCom() {
    if (thread_.joinable())
        thread_.join();
}

bool TReadCom::Finished() const {
    return finished_.load();
}

void TReadCom::Run(TSeriall& link, PostToUi post, ReplyHandler& handler, std::uint64_t startEpoch) {
    // The posted calls hold the stop counter, not the link or the reader: either may be gone
    // by the time they run.
    const std::shared_ptr<const std::atomic<std::uint64_t>> epoch = link.stopEpoch_;
    ReplyHandler* const target = &handler;
    bool unavailablePosted = false;
    try {
        link.ReadReply(
            [&](protocol::Reply reply, FrameBytes frame) {
                post([epoch, startEpoch, target, reply = std::move(reply),
                      frame = std::move(frame)] {
                    if (epoch->load() == startEpoch)
                        target->ReplyAccepted(reply, frame);
                });
            },
            [&] {
                // The loop reports it on every turn; once is enough for the window.
                if (unavailablePosted)
                    return;
                unavailablePosted = true;
                post([epoch, startEpoch, target] {
                    if (epoch->load() == startEpoch)
                        target->DetailsUnavailable();
                });
            });
    } catch (...) {
        // A failed hand-over ends this reader like any other fault in the loop.
    }
    finished_.store(true);
}

}  // namespace tarvolin::link
