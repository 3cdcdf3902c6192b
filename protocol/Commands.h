#pragma once
// The command bytes the device understands. Every request is a short run of single bytes.

#include <cstdint>
#include <optional>
#include <vector>

namespace tarvolin::protocol {

using Byte = std::uint8_t;
using ByteSequence = std::vector<Byte>;

// Program and layout numbers run from 1 to 9. Anything else is a caller's error and is
// refused: the byte functions answer std::nullopt, so nothing can be sent for it.
inline constexpr int kFirstNumber = 1;
inline constexpr int kLastNumber = 9;

constexpr bool IsValidNumber(int number) {
    return number >= kFirstNumber && number <= kLastNumber;
}

inline constexpr Byte kNeutralByte = 0x00;
inline constexpr Byte kStartByte = 0x02;
inline constexpr Byte kResultsDetailsRequestByte = 0xE1;

// Closes the send-parameters sequence. 0xC0 has bits 7 and 6 both set: parameter bytes
// always have bit 6 clear, details requests bit 7 clear, and the only other byte with both
// bits set is 0xE1. So no command family can produce it for any number, and the device
// can never mistake it for a parameter or a request.
inline constexpr Byte kParametersClosingByte = 0xC0;

constexpr std::optional<Byte> ProgramParameterByte(int programNumber) {
    if (!IsValidNumber(programNumber))
        return std::nullopt;
    return static_cast<Byte>(static_cast<Byte>(programNumber * 2) | 0x81);
}

constexpr std::optional<Byte> LayoutParameterByte(int layoutNumber) {
    if (!IsValidNumber(layoutNumber))
        return std::nullopt;
    return static_cast<Byte>(static_cast<Byte>(layoutNumber * 2) | 0xA1);
}

constexpr std::optional<Byte> ProgramDetailsRequestByte(int programNumber) {
    if (!IsValidNumber(programNumber))
        return std::nullopt;
    return static_cast<Byte>((static_cast<Byte>(programNumber * 8) & 0x78) | 0x04);
}

constexpr std::optional<Byte> LayoutDetailsRequestByte(int layoutNumber) {
    if (!IsValidNumber(layoutNumber))
        return std::nullopt;
    return static_cast<Byte>((static_cast<Byte>(layoutNumber * 8) & 0x78) | 0x06);
}

// Whole sequences, in the order they go on the wire. The window sends them byte by byte
// because it does other work between some of the bytes (and pauses 8 s inside the
// layout-details request); these describe what the device receives.
std::optional<ByteSequence> SendParametersSequence(int programNumber, int layoutNumber);
ByteSequence StartSequence();
ByteSequence NewExaminationSequence();
std::optional<ByteSequence> ProgramDetailsSequence(int programNumber);
std::optional<ByteSequence> LayoutDetailsSequence(int layoutNumber);
ByteSequence ResultsDetailsSequence();

}  // namespace tarvolin::protocol
