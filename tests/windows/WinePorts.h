#pragma once
// The test lines of the Windows suite, seen from inside a test: the program's port and the
// device's end of the same line (COM2), both opened through the OS layer itself.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/SerialPort.h"

namespace tarvolin::wintest {

inline constexpr const char* kPortsHint =
    "the test lines are down: run tools/scripts/windows-suite, or ctest in the cross build "
    "(its fixture starts them)";

// Wine's ntdll exports its version; Windows' does not.
inline bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct DeviceLine {
    platform::PortHandle program = platform::kInvalidPort;
    platform::PortHandle device = platform::kInvalidPort;

    DeviceLine() = default;
    DeviceLine(const DeviceLine&) = delete;
    DeviceLine& operator=(const DeviceLine&) = delete;
    ~DeviceLine() {
        platform::CloseSerialPort(program);
        platform::CloseSerialPort(device);
    }

    // Opens the device's end, and `programPort` unless empty; leaves both queues empty.
    bool Open(const char* programPort) {
        device = platform::OpenSerialPort({}, "COM2");
        if (device == platform::kInvalidPort)
            return false;
        Configure(device);
        Drain(device);
        if (programPort[0] == '\0')
            return true;
        program = platform::OpenSerialPort({}, programPort);
        if (program == platform::kInvalidPort)
            return false;
        Configure(program);
        Drain(program);
        return true;
    }

    void DeviceSends(const std::vector<std::uint8_t>& bytes) const {
        for (std::uint8_t byte : bytes)
            platform::WriteOneByte(device, byte);
    }
    std::vector<std::uint8_t> DeviceReads(std::size_t count) const {
        return Collect(device, count);
    }
    std::vector<std::uint8_t> ProgramReads(std::size_t count) const {
        return Collect(program, count);
    }

    // A pseudo-terminal passes bytes on a moment after they were written.
    void AwaitQueued(std::size_t count) const {
        for (int round = 0; round < 1000 && platform::QueuedInputBytes(program) < count; ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    static void Configure(platform::PortHandle port) {
        platform::LineSettings settings;
        platform::ReadLineSettings(port, settings);
        platform::SetLineFormat(settings);
        platform::WriteLineSettings(port, settings);
    }

    static void Drain(platform::PortHandle port) {
        std::uint8_t sink[256];
        while (platform::QueuedInputBytes(port) > 0) {
            if (platform::ReadQueuedBytes(port, sink, sizeof sink) == 0)
                break;
        }
    }

    // Up to `count` bytes, giving up after a few seconds of silence.
    static std::vector<std::uint8_t> Collect(platform::PortHandle port, std::size_t count) {
        std::vector<std::uint8_t> got;
        platform::Wakeup wake;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            const std::size_t queued = platform::QueuedInputBytes(port);
            if (queued == 0) {
                platform::WaitForInput(port, wake, std::chrono::milliseconds(200));
                continue;
            }
            std::vector<std::uint8_t> chunk(std::min(queued, count - got.size()));
            chunk.resize(platform::ReadQueuedBytes(port, chunk.data(), chunk.size()));
            got.insert(got.end(), chunk.begin(), chunk.end());
        }
        return got;
    }
};

}  // namespace tarvolin::wintest
