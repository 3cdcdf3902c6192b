// The OS layer on POSIX (Linux, macOS): serial ports are character devices named through a
// port map, so every name above this file is COM<n>.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>

#if defined(__linux__)
#include <linux/serial.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "platform/SerialPort.h"

namespace tarvolin::platform {
namespace {

namespace fs = std::filesystem;
using PortMap = std::map<unsigned, fs::path>;

static_assert(sizeof(termios) <= sizeof(LineSettings::storage));

int Fd(PortHandle port) {
    return static_cast<int>(port);
}

// The number after a prefix ("ttyUSB12" -> 12), when the rest is all digits.
bool NumberAfter(std::string_view name, std::string_view prefix, unsigned& number) {
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return false;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, number);
    return error == std::errc{} && end == last;
}

// A ttyS node is listed only with a UART behind it: most machines expose many ttyS nodes
// whose type is "unknown". The sysfs type needs no open (an open may toggle the modem lines).
bool HasRealUart(const std::string& node) {
    std::ifstream type("/sys/class/tty/" + node + "/type");
    int value = 0;
    if (type >> value)
        return value != 0;
#if defined(__linux__)
    const int fd = ::open(("/dev/" + node).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        serial_struct info{};
        const bool known = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
        ::close(fd);
        return known;
    }
#endif
    std::error_code error;
    return fs::exists("/sys/class/tty/" + node + "/device", error);
}

// Entries COM<n> in home/ports that are symbolic links (dangling ones too: the device may
// come back) or device nodes.
PortMap MapFromFolder(const fs::path& home) {
    PortMap map;
    std::error_code error;
    fs::directory_iterator it(home / "ports", error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!IsValidPortName(name))
            continue;
        const fs::file_status status = it->symlink_status(error);
        if (error)
            break;
        if (fs::is_symlink(status) || fs::is_character_file(status)) {
            unsigned number = 0;
            NumberAfter(name, "COM", number);
            map.emplace(number, it->path());
        }
    }
    return map;
}

PortMap MapFromDevices(const DeviceFolders& folders) {
    std::vector<std::pair<unsigned, std::string>> usb, acm, uart;
    std::error_code error;
    fs::directory_iterator it(folders.devices, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        unsigned number = 0;
        if (NumberAfter(name, "ttyUSB", number))
            usb.emplace_back(number, name);
        else if (NumberAfter(name, "ttyACM", number))
            acm.emplace_back(number, name);
        else if (NumberAfter(name, "ttyS", number) && HasRealUart(name))
            uart.emplace_back(number, name);
    }
    PortMap map;
    unsigned next = 1;
    for (auto* group : {&usb, &acm, &uart}) {
        std::sort(group->begin(), group->end());
        for (const auto& [number, name] : *group)
            map.emplace(next++, folders.devices / name);
    }
    return map;
}

PortMap BuildPortMap(const fs::path& home, const DeviceFolders& folders, bool* numbered = nullptr) {
    PortMap map = MapFromFolder(home);
    if (numbered)
        *numbered = map.empty();
    return map.empty() ? MapFromDevices(folders) : map;
}

// The adapter's entry among the stable names: the link that resolves to the same node.
fs::path StableNameOf(const fs::path& device, const DeviceFolders& folders) {
    std::error_code error;
    const fs::path node = fs::canonical(device, error);
    if (error)
        return {};
    fs::directory_iterator it(folders.stableNames, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code each;
        if (fs::canonical(it->path(), each) == node && !each)
            return it->path();
    }
    return {};
}

void CloseQuietly(int fd) {
    // EINTR on close still releases the descriptor on Linux; never close twice.
    ::close(fd);
}

}  // namespace

fs::path ExecutableFolder() {
#if defined(__linux__)
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path{} : exe.parent_path();
#elif defined(__APPLE__)
    char buffer[4096];
    std::uint32_t size = sizeof buffer;
    if (_NSGetExecutablePath(buffer, &size) != 0)
        return {};
    std::error_code error;
    const fs::path exe = fs::canonical(buffer, error);
    return error ? fs::path{} : exe.parent_path();
#else
    return {};
#endif
}

std::vector<std::string> ListPortNames(const fs::path& home) {
    std::vector<std::string> names;
    for (const auto& [number, path] : BuildPortMap(home, DeviceFolders{}))
        names.push_back("COM" + std::to_string(number));
    return names;
}

namespace {

PortHandle OpenNode(const fs::path& node) {
    // Non-blocking for good: the link reads only what is queued, and an open must not hang
    // on a modem line.
    const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return kInvalidPort;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        CloseQuietly(fd);
        return kInvalidPort;
    }
    // flock is what stops a second open by root; TIOCEXCL stops other users' plain opens.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        CloseQuietly(fd);
        return kInvalidPort;
    }
    ::ioctl(fd, TIOCEXCL);
    return fd;
}

}  // namespace

PortHandle OpenSerialPort(const fs::path& home, std::string_view name, const DeviceFolders& folders,
                          PortIdentity& identity) {
    identity = PortIdentity{};
    if (!IsValidPortName(name))
        return kInvalidPort;
    identity.name = std::string(name);
    unsigned number = 0;
    NumberAfter(name, "COM", number);
    bool numbered = false;
    const PortMap map = BuildPortMap(home, folders, &numbered);
    identity.listed = !numbered;
    const auto entry = map.find(number);
    if (entry == map.end())
        return kInvalidPort;
    const PortHandle port = OpenNode(entry->second);
    // Numbers follow the order devices happen to be found in; the adapter's own name does not.
    if (port != kInvalidPort && numbered)
        identity.stableName = StableNameOf(entry->second, folders);
    return port;
}

PortHandle OpenSerialPort(const fs::path& home, std::string_view name) {
    PortIdentity identity;
    return OpenSerialPort(home, name, DeviceFolders{}, identity);
}

PortHandle ReopenSerialPort(const fs::path& home, const PortIdentity& identity,
                            const DeviceFolders& folders) {
    if (!IsValidPortName(identity.name))
        return kInvalidPort;
    if (identity.listed) {
        unsigned number = 0;
        NumberAfter(identity.name, "COM", number);
        const PortMap map = MapFromFolder(home);
        const auto entry = map.find(number);
        return entry == map.end() ? kInvalidPort : OpenNode(entry->second);
    }
    if (identity.stableName.empty()) {
        PortIdentity ignored;
        return OpenSerialPort(home, identity.name, folders, ignored);
    }
    // Only a link inside the stable-name folder is followed; it names a device node.
    if (identity.stableName.parent_path() != folders.stableNames)
        return kInvalidPort;
    return OpenNode(identity.stableName);
}

bool LineLost(PortHandle port) {
    if (port == kInvalidPort)
        return true;
    pollfd line{Fd(port), 0, 0};
    if (::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return true;
    int count = 0;
    if (::ioctl(Fd(port), FIONREAD, &count) != 0)
        return errno == EIO || errno == ENXIO || errno == ENODEV || errno == EBADF;
    return false;
}

void CloseSerialPort(PortHandle port) {
    if (port == kInvalidPort)
        return;
    // The exclusive flag outlives this descriptor while another one (a device simulator's)
    // keeps the tty open, and would lock out the next open.
    ::ioctl(Fd(port), TIOCNXCL);
    // A thread still waiting on the descriptor keeps the open file (and its lock) alive after
    // the close until its wait returns; unlock first so that the port opens again at once.
    ::flock(Fd(port), LOCK_UN);
    CloseQuietly(Fd(port));
}

bool ReadLineSettings(PortHandle port, LineSettings& settings) {
    termios tio{};
    if (port == kInvalidPort || ::tcgetattr(Fd(port), &tio) != 0)
        return false;
    std::memcpy(settings.storage.data(), &tio, sizeof tio);
    return true;
}

void SetLineFormat(LineSettings& settings) {
    termios tio{};
    std::memcpy(&tio, settings.storage.data(), sizeof tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // The protocol is binary: every byte value must pass as sent.
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN);
    // With VMIN above 1 the tty reports input only once that many bytes are there.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    std::memcpy(settings.storage.data(), &tio, sizeof tio);
}

bool WriteLineSettings(PortHandle port, const LineSettings& settings) {
    if (port == kInvalidPort)
        return false;
    termios tio{};
    std::memcpy(&tio, settings.storage.data(), sizeof tio);
    return ::tcsetattr(Fd(port), TCSANOW, &tio) == 0;
}

std::size_t QueuedInputBytes(PortHandle port) {
    int count = 0;
    if (port == kInvalidPort || ::ioctl(Fd(port), FIONREAD, &count) != 0 || count < 0)
        return 0;
    return static_cast<std::size_t>(count);
}

std::size_t ReadQueuedBytes(PortHandle port, std::uint8_t* buffer, std::size_t size) {
    if (port == kInvalidPort || size == 0)
        return 0;
    for (;;) {
        const ssize_t got = ::read(Fd(port), buffer, size);
        if (got > 0)
            return static_cast<std::size_t>(got);
        if (got < 0 && errno == EINTR)
            continue;
        return 0;
    }
}

bool WriteOneByte(PortHandle port, std::uint8_t byte) {
    if (port == kInvalidPort)
        return false;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        const ssize_t put = ::write(Fd(port), &byte, 1);
        if (put == 1)
            return true;
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd out{Fd(port), POLLOUT, 0};
            if (::poll(&out, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
                return false;
            continue;
        }
        return false;
    }
}

Wakeup::Wakeup() {
    int fds[2];
    if (::pipe(fds) != 0)
        return;  // the waits then only time out; nothing breaks
    for (int fd : fds) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    native_[0] = fds[0];
    native_[1] = fds[1];
}

Wakeup::~Wakeup() {
    for (std::intptr_t fd : native_) {
        if (fd >= 0)
            ::close(static_cast<int>(fd));
    }
}

void Wakeup::Signal() {
    if (native_[1] < 0)
        return;
    const char one = 1;
    // A full pipe is signalled already.
    while (::write(static_cast<int>(native_[1]), &one, 1) < 0 && errno == EINTR) {
    }
}

void Wakeup::Clear() {
    if (native_[0] < 0)
        return;
    char sink[64];
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(native_[0]), sink, sizeof sink);
        if (got > 0 || (got < 0 && errno == EINTR))
            continue;
        return;
    }
}

bool Wakeup::Signalled() const {
    if (native_[0] < 0)
        return false;
    pollfd in{static_cast<int>(native_[0]), POLLIN, 0};
    return ::poll(&in, 1, 0) > 0 && (in.revents & POLLIN);
}

WaitResult WaitForInput(PortHandle port, const Wakeup& wake, std::chrono::milliseconds timeout) {
    if (port == kInvalidPort)
        return WaitResult::LineDown;
    pollfd fds[2] = {{Fd(port), POLLIN, 0}, {static_cast<int>(wake.Native(0)), POLLIN, 0}};
    const nfds_t count = wake.Native(0) >= 0 ? 2 : 1;
    const int ready = ::poll(fds, count, static_cast<int>(std::max<long long>(timeout.count(), 0)));
    if (ready < 0)
        return errno == EINTR ? WaitResult::TimedOut : WaitResult::LineDown;
    if (ready == 0)
        return WaitResult::TimedOut;
    if (count == 2 && (fds[1].revents & POLLIN))
        return WaitResult::Woken;
    // A vanished device (pty master closed, adapter pulled) stays "readable" with nothing to
    // read; an fd closed under the wait gives POLLNVAL.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
        return WaitResult::LineDown;
    return WaitResult::Input;
}

bool WaitForWakeup(const Wakeup& wake, std::chrono::milliseconds timeout) {
    const int ms = static_cast<int>(std::max<long long>(timeout.count(), 0));
    if (wake.Native(0) < 0) {
        ::poll(nullptr, 0, ms);
        return false;
    }
    pollfd in{static_cast<int>(wake.Native(0)), POLLIN, 0};
    return ::poll(&in, 1, ms) > 0 && (in.revents & POLLIN);
}

}  // namespace tarvolin::platform
