// The OS layer on Windows: COM ports are files opened by their own name, their settings a DCB,
// the port list the spooler's.
//
// Waiting for input: WaitCommEvent is not available everywhere this runs (Wine on a pseudo-
// terminal never reports EV_RXCHAR), so a wait is a one-byte ReadFile bounded by a short read
// timeout. Such a read takes the byte out of the driver's queue; it is kept here as a one-byte
// look-ahead of its handle, counted by QueuedInputBytes and handed out first by
// ReadQueuedBytes, so above this file no byte is ever consumed by a wait.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/SerialPort.h"

namespace tarvolin::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static_assert(sizeof(DCB) <= sizeof(LineSettings::storage));
static_assert(sizeof(HANDLE) == sizeof(PortHandle));

// One round of a wait: how late a stop is seen, and the longest a write from another thread
// can be held up by a pending read on drivers that serialise the I/O of one handle.
constexpr DWORD kWaitSliceMs = 20;
// A write blocked by hardware flow control gives up instead of hanging the caller.
constexpr DWORD kWriteTimeoutMs = 1000;

HANDLE Native(PortHandle port) {
    return reinterpret_cast<HANDLE>(port);
}

// What this file keeps per open handle.
struct PortState {
    // Held across a wait's ReadFile and by every other use of the look-ahead, so that
    // CloseSerialPort never releases the handle under a pending read.
    std::mutex io;
    bool closed = false;
    // Set before a close takes `io`, so a wait gives way at its next round.
    std::atomic<bool> closing{false};
    bool hasAhead = false;
    std::uint8_t ahead = 0;
    DWORD readTimeoutMs = 0;  // the read timeout last set on the handle; 0 when unknown
};

std::mutex tableMutex;
std::map<PortHandle, std::shared_ptr<PortState>> table;

std::shared_ptr<PortState> StateOf(PortHandle port) {
    std::lock_guard lock(tableMutex);
    const auto entry = table.find(port);
    return entry == table.end() ? nullptr : entry->second;
}

bool SetTimeouts(HANDLE handle, DWORD readMs) {
    // No interval or per-byte timeout: a read returns once it has all it asked for or after
    // readMs. Reads of queued bytes therefore return at once.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadTotalTimeoutConstant = readMs;
    timeouts.WriteTotalTimeoutConstant = kWriteTimeoutMs;
    return SetCommTimeouts(handle, &timeouts) != 0;
}

// Bytes in the driver's input queue; false when the query fails.
bool DriverQueue(HANDLE handle, DWORD& queued) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle, &errors, &status))
        return false;
    queued = status.cbInQue;
    return true;
}

}  // namespace

fs::path ExecutableFolder() {
    // The wide call, so a folder name outside the ANSI code page survives.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (got == 0)
            return {};
        if (got < size) {
            buffer.resize(got);
            return fs::path(buffer).parent_path();
        }
        if (buffer.size() >= 32768)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<std::string> ListPortNames(const fs::path&) {
    std::vector<std::string> names;
    DWORD needed = 0;
    DWORD returned = 0;
    if (EnumPortsA(nullptr, 1, nullptr, 0, &needed, &returned) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
        return names;
    // PORT_INFO_1A records followed by the strings they point to.
    std::vector<std::max_align_t> buffer((needed + sizeof(std::max_align_t) - 1) /
                                         sizeof(std::max_align_t));
    auto* bytes = reinterpret_cast<BYTE*>(buffer.data());
    returned = 0;
    if (!EnumPortsA(nullptr, 1, bytes, needed, &needed, &returned))
        returned = 0;
    const auto* records = reinterpret_cast<const PORT_INFO_1A*>(bytes);
    for (DWORD i = 0; i < returned; ++i) {
        if (records[i].pName != nullptr)
            names.emplace_back(records[i].pName);
    }
    return names;
}

PortHandle OpenSerialPort(const fs::path&, std::string_view name) {
    if (!IsValidPortName(name))
        return kInvalidPort;
    const std::string file(name);
    const HANDLE handle = CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return kInvalidPort;
    const auto port = reinterpret_cast<PortHandle>(handle);
    auto state = std::make_shared<PortState>();
    // A handle that is no serial port refuses timeouts; it still counts as open.
    if (SetTimeouts(handle, kWaitSliceMs))
        state->readTimeoutMs = kWaitSliceMs;
    std::lock_guard lock(tableMutex);
    table[port] = std::move(state);
    return port;
}

PortHandle OpenSerialPort(const fs::path& home, std::string_view name, const DeviceFolders&,
                          PortIdentity& identity) {
    identity = PortIdentity{};
    if (IsValidPortName(name))
        identity.name = std::string(name);
    return OpenSerialPort(home, name);
}

// A removed USB serial device takes its COM name with it; the same name opens again once the
// device is back.
PortHandle ReopenSerialPort(const fs::path& home, const PortIdentity& identity,
                            const DeviceFolders&) {
    return OpenSerialPort(home, identity.name);
}

bool LineLost(PortHandle port) {
    if (port == kInvalidPort)
        return true;
    const auto state = StateOf(port);
    if (!state)
        return true;
    std::lock_guard lock(state->io);
    if (state->closed)
        return true;
    DWORD queued = 0;
    return !DriverQueue(Native(port), queued);
}

void CloseSerialPort(PortHandle port) {
    if (port == kInvalidPort)
        return;
    std::shared_ptr<PortState> state;
    {
        std::lock_guard lock(tableMutex);
        const auto entry = table.find(port);
        if (entry != table.end()) {
            state = std::move(entry->second);
            table.erase(entry);
        }
    }
    if (!state) {
        CloseHandle(Native(port));
        return;
    }
    // Waits out a pending wait's read (one slice at most), then no one uses the handle again.
    state->closing = true;
    std::lock_guard lock(state->io);
    state->closed = true;
    CloseHandle(Native(port));
}

bool ReadLineSettings(PortHandle port, LineSettings& settings) {
    if (port == kInvalidPort)
        return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(Native(port), &dcb))
        return false;
    std::memcpy(settings.storage.data(), &dcb, sizeof dcb);
    return true;
}

void SetLineFormat(LineSettings& settings) {
    DCB dcb{};
    std::memcpy(&dcb, settings.storage.data(), sizeof dcb);
    dcb.DCBlength = sizeof dcb;  // the record's size, so a block never read is still well-formed
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    std::memcpy(settings.storage.data(), &dcb, sizeof dcb);
}

bool WriteLineSettings(PortHandle port, const LineSettings& settings) {
    if (port == kInvalidPort)
        return false;
    DCB dcb{};
    std::memcpy(&dcb, settings.storage.data(), sizeof dcb);
    return SetCommState(Native(port), &dcb) != 0;
}

std::size_t QueuedInputBytes(PortHandle port) {
    if (port == kInvalidPort)
        return 0;
    const auto state = StateOf(port);
    if (!state) {
        DWORD queued = 0;
        return DriverQueue(Native(port), queued) ? queued : 0;
    }
    std::lock_guard lock(state->io);
    if (state->closed)
        return 0;
    DWORD queued = 0;
    if (!DriverQueue(Native(port), queued))
        queued = 0;  // the look-ahead byte arrived before the line failed: still hand it over
    return queued + (state->hasAhead ? 1 : 0);
}

std::size_t ReadQueuedBytes(PortHandle port, std::uint8_t* buffer, std::size_t size) {
    if (port == kInvalidPort || buffer == nullptr || size == 0)
        return 0;
    const auto state = StateOf(port);
    std::unique_lock<std::mutex> lock;
    std::size_t got = 0;
    if (state) {
        lock = std::unique_lock(state->io);
        if (state->closed)
            return 0;
        if (state->hasAhead) {
            buffer[got++] = state->ahead;
            state->hasAhead = false;
        }
    }
    // Never more than the driver holds, so the read returns at once whatever the timeouts.
    DWORD queued = 0;
    if (got == size || !DriverQueue(Native(port), queued) || queued == 0)
        return got;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>({size - got, queued, MAXDWORD}));
    DWORD read = 0;
    if (ReadFile(Native(port), buffer + got, want, &read, nullptr))
        got += read;
    return got;
}

bool WriteOneByte(PortHandle port, std::uint8_t byte) {
    if (port == kInvalidPort)
        return false;
    // Not under the look-ahead's lock: a write must not wait for a wait.
    DWORD written = 0;
    return WriteFile(Native(port), &byte, 1, &written, nullptr) && written == 1;
}

Wakeup::Wakeup() {
    // Manual reset: stays signalled until cleared, however many waits look at it.
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event != nullptr)
        native_[0] = reinterpret_cast<std::intptr_t>(event);
}

Wakeup::~Wakeup() {
    if (native_[0] != -1)
        CloseHandle(reinterpret_cast<HANDLE>(native_[0]));
}

void Wakeup::Signal() {
    if (native_[0] != -1)
        SetEvent(reinterpret_cast<HANDLE>(native_[0]));
}

void Wakeup::Clear() {
    if (native_[0] != -1)
        ResetEvent(reinterpret_cast<HANDLE>(native_[0]));
}

bool Wakeup::Signalled() const {
    return native_[0] != -1 &&
           WaitForSingleObject(reinterpret_cast<HANDLE>(native_[0]), 0) == WAIT_OBJECT_0;
}

WaitResult WaitForInput(PortHandle port, const Wakeup& wake, std::chrono::milliseconds timeout) {
    if (port == kInvalidPort)
        return WaitResult::LineDown;
    const auto state = StateOf(port);
    if (!state)
        return WaitResult::LineDown;
    const auto deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
    for (;;) {
        if (wake.Signalled())
            return WaitResult::Woken;
        if (state->closing)
            return WaitResult::LineDown;
        // Taken per round, never across rounds: a close waits for one read at most.
        std::lock_guard lock(state->io);
        if (state->closed)
            return WaitResult::LineDown;
        if (state->hasAhead)
            return WaitResult::Input;
        DWORD queued = 0;
        if (!DriverQueue(Native(port), queued))
            return WaitResult::LineDown;
        if (queued > 0)
            return WaitResult::Input;

        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return WaitResult::TimedOut;
        const DWORD slice = std::min<DWORD>(kWaitSliceMs, static_cast<DWORD>(left.count()));
        if (state->readTimeoutMs != slice) {
            if (!SetTimeouts(Native(port), slice))
                return WaitResult::LineDown;
            state->readTimeoutMs = slice;
        }
        const auto started = Clock::now();
        std::uint8_t byte = 0;
        DWORD got = 0;
        if (!ReadFile(Native(port), &byte, 1, &got, nullptr))
            return WaitResult::LineDown;
        if (got == 1) {
            state->ahead = byte;
            state->hasAhead = true;
            return WaitResult::Input;
        }
        // An empty read that did not wait is a line that has gone away; going round again
        // would spin.
        if (Clock::now() - started < std::chrono::milliseconds(slice) / 2)
            return WaitResult::LineDown;
    }
}

bool WaitForWakeup(const Wakeup& wake, std::chrono::milliseconds timeout) {
    const auto ms = static_cast<DWORD>(std::clamp<long long>(timeout.count(), 0, INFINITE - 1));
    if (wake.Native(0) == -1) {
        Sleep(ms);
        return false;
    }
    return WaitForSingleObject(reinterpret_cast<HANDLE>(wake.Native(0)), ms) == WAIT_OBJECT_0;
}

}  // namespace tarvolin::platform
