// Builds a valid reply of each kind from the fuzz input and checks it decodes to the same
// fields, and that no prefix of it is accepted.
#include <cstdint>
#include <cstdlib>

#include "protocol/Frame.h"
#include "protocol/FrameBuilder.h"

using namespace tarvolin::protocol;

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
    std::vector<StimulusEntry> Entries(std::size_t count) {
        std::vector<StimulusEntry> entries(count);
        for (auto& e : entries)
            e = {Next(), Next(), Next()};
        return entries;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

Reply MakeReply(Input& in) {
    switch (in.Next() % 4) {
        case 0:
            return SummaryResults{in.Next(), in.Next(), in.Next(), in.Next(), in.Next(),
                                  in.Next(), in.Next(), in.Next(), in.Next()};
        case 1: {
            const std::size_t count = in.Next() % (kEntryRoom + 1);
            const std::uint8_t duration = in.Next();
            return ProgramDetails{duration, in.Entries(count)};
        }
        case 2: {
            const std::size_t count = in.Next() % (kReactionRoom + 1);
            ResultDetails r;
            r.Duration = in.Next();
            r.Entries = in.Entries(count);
            for (std::size_t i = 0; i < count; ++i)
                r.Reactions.push_back(in.Next());
            return r;
        }
        default:
            return LayoutDetails{{in.Next(), in.Next(), in.Next(), in.Next(), in.Next()}};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const Reply reply = MakeReply(in);
    const WireBytes bytes = EncodeReply(reply);
    if (AcceptFrame(FrameHolding(bytes)) != FrameOutcome{reply})
        std::abort();
    // A frame is never accepted before its last byte, wherever the fuzzer cuts it.
    const std::size_t cut = in.Next() % bytes.size();
    const WireBytes prefix(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    if (AcceptFrame(FrameHolding(prefix)) != FrameOutcome{NothingYet{}})
        std::abort();
    return 0;
}
