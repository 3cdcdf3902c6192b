#pragma once
// Encodes replies as the device sends them. Used by the simulated device, the tests, the
// fuzzers and the benchmarks; the program itself only decodes.

#include <cstdint>
#include <vector>

#include "protocol/Frame.h"

namespace tarvolin::protocol {

using WireBytes = std::vector<std::uint8_t>;

// The bytes of one reply, header to last marker. Entries and reactions beyond the frame's
// room are not encoded (the count byte says how many were written); bytes the decoder
// does not examine are zero.
WireBytes EncodeReply(const Reply& reply);
WireBytes EncodeDetailsUnavailable();

// A frame buffer as the receiver leaves it: ResetFrame's pattern, then the bytes from 0.
Frame FrameHolding(const WireBytes& bytes);

}  // namespace tarvolin::protocol
