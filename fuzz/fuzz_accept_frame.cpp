// Raw bytes as they might arrive from a device, over a freshly reset buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "protocol/Frame.h"
#include "protocol/FrameBuilder.h"

using namespace tarvolin::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Frame frame{};
    ResetFrame(frame);
    std::copy_n(data, std::min(size, frame.size()), frame.begin());
    const FrameOutcome outcome = AcceptFrame(frame);
    if (const auto* reply = std::get_if<Reply>(&outcome)) {
        // Whatever was accepted must fit its frame's room and be accepted again, unchanged,
        // once written back the way a device would send it.
        if (const auto* r = std::get_if<ResultDetails>(reply)) {
            if (r->Count() > kReactionRoom || r->Reactions.size() != r->Count())
                std::abort();
        }
        if (const auto* p = std::get_if<ProgramDetails>(reply)) {
            if (p->Count() > kEntryRoom)
                std::abort();
        }
        if (AcceptFrame(FrameHolding(EncodeReply(*reply))) != outcome)
            std::abort();
    }
    return 0;
}
