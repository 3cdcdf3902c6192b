/*
 * Assembles device requests from the single-byte functions in the header. When one of those
 * refuses a number, the whole sequence is refused, so a caller gets no partial request.
 */
#include "protocol/Commands.h"

namespace tarvolin::protocol {

// Program 2 with layout 3 gives 0x85, 0xA7, 0xC0.
std::optional<ByteSequence> SendParametersSequence(int programNumber, int layoutNumber) {
    const auto program = ProgramParameterByte(programNumber);
    const auto layout = LayoutParameterByte(layoutNumber);
    if (!program || !layout)
        return std::nullopt;
    return ByteSequence{*program, *layout, kParametersClosingByte};
}

ByteSequence StartSequence() {
    return {kNeutralByte, kStartByte};
}

ByteSequence NewExaminationSequence() {
    return {kNeutralByte};
}

// Program 9 gives 0x00, 0x4C: 72 & 0x78 is 0x48, and bit 2 is then set.
std::optional<ByteSequence> ProgramDetailsSequence(int programNumber) {
    const auto request = ProgramDetailsRequestByte(programNumber);
    if (!request)
        return std::nullopt;
    return ByteSequence{kNeutralByte, *request};
}

std::optional<ByteSequence> LayoutDetailsSequence(int layoutNumber) {
    const auto request = LayoutDetailsRequestByte(layoutNumber);
    if (!request)
        return std::nullopt;
    return ByteSequence{kNeutralByte, *request};
}

ByteSequence ResultsDetailsSequence() {
    return {kResultsDetailsRequestByte};
}

}  // namespace tarvolin::protocol
