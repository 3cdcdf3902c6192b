#pragma once
// The thin OS layer under the device link: a serial port opened by its COM name, its line
// settings, its input queue, one-byte writes, a wait for input that a stop can cut short,
// and the list of COM names. Besides this the link uses only SettingsFile.h of the OS.
//
// One implementation file per OS: SerialPort_posix.cpp (Linux, macOS) and
// SerialPort_windows.cpp. CMake compiles the one that matches the target; an implementation
// must not need any other file of its own. Plain C++20, no Qt.
//
// Rules for every implementation:
// - No call throws and no call crashes on bad input: an invalid handle makes a call do
//   nothing and report failure (or a count of 0).
// - Only a name that passes IsValidPortName ever reaches the OS's open call. Any other name
//   is a missing port.
// - The link serialises all calls on one port handle under its own mutex (the UI thread
//   opens, configures, writes and closes; the reader thread counts and reads). The only
//   call made without that mutex is WaitForInput (and WaitForWakeup), so that a waiting
//   reader never holds up a write. The link signals the Wakeup whenever it closes or
//   replaces a handle, so a wait on a handle that is closed meanwhile ends at once; the
//   waiter then looks again under the mutex.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin::platform {

// POSIX: a file descriptor. Windows: a HANDLE stored as an integer (INVALID_HANDLE_VALUE is
// -1 there too).
using PortHandle = std::intptr_t;
inline constexpr PortHandle kInvalidPort = -1;

// "COM" followed by 1 to 3 decimal digits without a leading zero, nothing before or after.
// Shared by every OS, so it lives here.
constexpr bool IsValidPortName(std::string_view name) {
    if (name.size() < 4 || name.size() > 6 || name.substr(0, 3) != "COM" || name[3] == '0')
        return false;
    for (char c : name.substr(3)) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// The folder of the running executable (Linux: /proc/self/exe; Windows: GetModuleFileName),
// or an empty path when the OS does not tell.
std::filesystem::path ExecutableFolder();

// The OS's list of port names, in the OS's order; empty when the OS has no list to give.
// Windows: EnumPortsA level 1 (first call without a buffer; only ERROR_INSUFFICIENT_BUFFER
// leads to the second call), every name as listed ("COM1:", "LPT1:", ...); the caller picks
// the COM names. POSIX: the port map's names (see OpenSerialPort) by rising number.
// `home` is the folder that holds ports/ (POSIX only; Windows ignores it).
std::vector<std::string> ListPortNames(const std::filesystem::path& home);

// Opens the named port for reading and writing, exclusively: a port already open anywhere
// (this process included) fails. Returns kInvalidPort on any failure, and at once for a name
// that fails IsValidPortName. Reads never block: the link reads only bytes already queued.
// Windows: CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
// nullptr) with the name unchanged.
// POSIX: the port map: when `home`/ports holds an entry COM<n> (a symbolic link to a device
// node, or a device node) those entries are the map; otherwise /dev/ttyUSB*, /dev/ttyACM*
// and the /dev/ttyS* with a real port behind them, numbered COM1, COM2, ... in that order.
// Only character devices are opened. Exclusive by flock(LOCK_EX | LOCK_NB) and TIOCEXCL.
PortHandle OpenSerialPort(const std::filesystem::path& home, std::string_view name);

// The folders the POSIX port map numbers devices from: the device nodes, and the stable
// names of USB adapters (a link per adapter, named after its serial number). Only tests
// point them elsewhere; Windows ignores them.
struct DeviceFolders {
    std::filesystem::path devices = "/dev";
    std::filesystem::path stableNames = "/dev/serial/by-id";
};

// What finds the same device again after it vanished. A port named in ports/ is found by
// that name again (a link into /dev/serial/by-id resolves afresh); a port numbered from the
// machine's devices is found by its adapter's stable name, whatever number the adapter gets
// when it comes back. Without a stable name (a built-in port, a terminal) the name is
// numbered again. A port found in ports/ is looked for only there: while its entry is away
// (being replaced, say), numbering the machine's devices could hand its name to another one.
struct PortIdentity {
    std::string name;                  // COM<n>
    std::filesystem::path stableName;  // POSIX only; empty when there is none
    bool listed = false;               // POSIX only; found through an entry in ports/
};

// As OpenSerialPort, and fills `identity` for a later ReopenSerialPort (on failure too: a
// port that is absent now is waited for by its name).
PortHandle OpenSerialPort(const std::filesystem::path& home, std::string_view name,
                          const DeviceFolders& folders, PortIdentity& identity);

// Opens the device `identity` names again, with the same checks and exclusivity as
// OpenSerialPort. kInvalidPort while it is not there.
PortHandle ReopenSerialPort(const std::filesystem::path& home, const PortIdentity& identity,
                            const DeviceFolders& folders = {});

// True when the device behind an open handle is gone for good: hung up, removed, or the
// handle invalid. Never waits and never consumes input. POSIX: poll reports a hang-up or an
// error, or the tty refuses to count its queue (EIO after a hang-up). Windows:
// ClearCommError fails, as it does once a USB serial device is removed.
bool LineLost(PortHandle port);

// Releases the handle (POSIX: also drops TIOCEXCL and the flock). Invalid handle: nothing.
void CloseSerialPort(PortHandle port);

// The port's settings block: the OS's own record (POSIX termios, Windows DCB) in opaque
// storage, so the link can keep it between opens without knowing the OS. All zero at first.
struct LineSettings {
    alignas(std::max_align_t) std::array<unsigned char, 256> storage{};
};

// Reads the port's current settings into `settings`; on failure `settings` is unchanged.
bool ReadLineSettings(PortHandle port, LineSettings& settings);

// Sets 9600 baud, 8 data bits, no parity, one stop bit in the block; everything else stays.
// POSIX also makes the line raw as a Windows COM handle is (no canonical mode, echo, signals,
// CR/LF translation or XON/XOFF, so every byte value passes untouched), sets CLOCAL | CREAD,
// and lets a read or a wait see a single byte (VMIN 1, VTIME 0). Hardware flow control stays
// as read.
void SetLineFormat(LineSettings& settings);

// Writes the block to the port.
bool WriteLineSettings(PortHandle port, const LineSettings& settings);

// The number of bytes waiting in the input queue; also clears a pending line error (Windows:
// ClearCommError). 0 when the query fails, the handle is invalid or the line is hung up.
std::size_t QueuedInputBytes(PortHandle port);

// Reads up to `size` bytes that are already queued, without waiting for more. Returns the
// number read, 0 on failure or hang-up.
std::size_t ReadQueuedBytes(PortHandle port, std::uint8_t* buffer, std::size_t size);

// Takes every byte that is queued now and drops it, without waiting for more. The first
// `size` of them are copied to `keep` (null when `size` is 0). Returns how many were dropped
// in all: 0 on failure, on hang-up or when nothing was queued. A line that keeps delivering
// while this reads holds the caller for a bounded number of reads only. Shared by every OS:
// it is built on ReadQueuedBytes, which also hands over a byte a wait took ahead.
inline std::size_t DiscardQueuedInput(PortHandle port, std::uint8_t* keep, std::size_t size) {
    constexpr int kMostReads = 64;
    std::array<std::uint8_t, 2048> chunk;
    std::size_t dropped = 0;
    for (int read = 0; read < kMostReads; ++read) {
        const std::size_t got = ReadQueuedBytes(port, chunk.data(), chunk.size());
        if (got == 0)
            break;
        if (dropped < size) {
            const std::size_t kept = got < size - dropped ? got : size - dropped;
            std::copy_n(chunk.data(), kept, keep + dropped);
        }
        dropped += got;
    }
    return dropped;
}

// Writes one byte and returns once the OS has taken it (POSIX: waits at most about a second
// for room in a full output queue, then gives up). True when the byte was taken.
bool WriteOneByte(PortHandle port, std::uint8_t byte);

// A level-triggered signal that ends WaitForInput and WaitForWakeup at once: once signalled
// it stays so until cleared. Any thread may signal; Clear and the waits belong to one thread
// at a time. POSIX: a non-blocking pipe; Windows: a manual-reset event.
class Wakeup {
public:
    Wakeup();
    ~Wakeup();
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    void Signal();
    void Clear();
    bool Signalled() const;

    // For the implementation only.
    std::intptr_t Native(int index) const { return native_[index]; }

private:
    std::intptr_t native_[2] = {-1, -1};
};

enum class WaitResult {
    Input,     // bytes may be waiting: count them again
    Woken,     // the Wakeup is signalled
    TimedOut,  // nothing happened in time (an implementation may also return it early)
    LineDown,  // the line is hung up, the device gone or the handle invalid: a count would be
               // 0 however often it is asked, so the caller backs off
};

// Sleeps until input is waiting on `port`, `wake` is signalled or `timeout` has passed.
// Called without the link's mutex. It never consumes input. POSIX: poll() on the port and the
// wakeup's pipe. Windows may wait on the wakeup's event in short slices and return TimedOut
// (the caller then counts again), or use WaitCommEvent where the driver supports it.
WaitResult WaitForInput(PortHandle port, const Wakeup& wake, std::chrono::milliseconds timeout);

// Sleeps until `wake` is signalled (true) or `timeout` has passed (false).
bool WaitForWakeup(const Wakeup& wake, std::chrono::milliseconds timeout);

}  // namespace tarvolin::platform
