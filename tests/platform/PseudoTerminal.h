#pragma once
// Real pseudo-terminals for the OS-layer and link tests: the program opens the slave side
// through a ports/COM<n> link in a temporary home folder; the test plays the device on the
// master side. The test keeps its own slave descriptor open (as the simulated device does),
// so the program closing its port never hangs the line up; the test also uses it to watch
// the input queue the program reads from.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvolin::testing {

using Bytes = std::vector<std::uint8_t>;

// How the line starts: raw, or as the kernel makes a new terminal (canonical mode, echo, CR/LF
// and XON/XOFF handling), as a fresh adapter comes, so only the program's own setup makes it
// pass bytes untouched.
enum class StartMode { Raw, Cooked };

class PseudoTerminal {
public:
    explicit PseudoTerminal(StartMode mode = StartMode::Raw) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        char name[128];
        if (::ptsname_r(master_, name, sizeof name) != 0)
            throw std::runtime_error("no pseudo-terminal name");
        path_ = name;
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (slave_ < 0)
            throw std::runtime_error("cannot open " + path_);
        if (mode == StartMode::Cooked)
            return;
        // The device side passes bytes as they are. (Both ends share one set of line settings,
        // so this makes the program's side raw too.)
        termios tio{};
        ::tcgetattr(master_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(master_, TCSANOW, &tio);
    }
    ~PseudoTerminal() {
        if (master_ >= 0)
            ::close(master_);
        ::close(slave_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& Path() const { return path_; }
    int Slave() const { return slave_; }

    // The device sends.
    void Send(const Bytes& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (put < 0)
                throw std::runtime_error("write to master failed");
            done += static_cast<std::size_t>(put);
        }
    }

    // What the program sent, waiting up to `limit` for `count` bytes.
    Bytes Receive(std::size_t count,
                  std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd in{master_, POLLIN, 0};
            if (::poll(&in, 1, 20) <= 0)
                continue;
            std::uint8_t buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    // Bytes waiting on the program's side of the line.
    int Queued() const {
        int count = 0;
        ::ioctl(slave_, FIONREAD, &count);
        return count;
    }

    // Waits until the program's input queue holds exactly `count` bytes (true) or `limit`
    // passes (false). A pty moves bytes from master to slave a moment after the write.
    bool WaitQueued(int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (Queued() != count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // The device vanishes: the program's side is hung up from now on.
    void HangUp() {
        ::close(master_);
        master_ = -1;
    }

    termios SlaveSettings() const {
        termios tio{};
        ::tcgetattr(slave_, &tio);
        return tio;
    }
    void SetSlaveSettings(const termios& tio) const { ::tcsetattr(slave_, TCSANOW, &tio); }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// Holds a port the way another process would: an flock on its own descriptor.
class PortHolder {
public:
    explicit PortHolder(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~PortHolder() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    bool Held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// True when nobody holds the port: the test could take it itself.
inline bool PortIsFree(const std::string& path) {
    return PortHolder(path).Held();
}

// A private home folder (opcje.opt, ports/) removed at the end.
class TempHome {
public:
    TempHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvolin-home-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        std::filesystem::create_directory(path_ / "ports");
    }
    ~TempHome() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path Ports() const { return path_ / "ports"; }

    // ports/<name> -> target, replacing an earlier link of that name.
    void MapPort(const std::string& name, const std::filesystem::path& target) const {
        std::error_code error;
        std::filesystem::remove(Ports() / name, error);
        std::filesystem::create_symlink(target, Ports() / name);
    }

private:
    std::filesystem::path path_;
};

}  // namespace tarvolin::testing
