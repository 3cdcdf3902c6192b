#pragma once
// Runs the real simulator binary in a temporary folder and talks to it through its
// ports/COMn link, with nothing but POSIX calls.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Frame.h"
#include "protocol/FrameBuilder.h"

namespace tarvolin::sim::testing {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Far longer than anything should take; only a hung simulator ever reaches it.
inline constexpr auto kPatience = 30s;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "tarvolin-sim-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Reads what a descriptor has, waiting at most until the deadline.
inline std::string ReadAvailable(int fd, Clock::time_point deadline, bool untilNewline) {
    std::string text;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (untilNewline && text.find('\n') != std::string::npos)
            break;
    }
    return text;
}

class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            close(out[0]);
            close(err[0]);
            std::vector<char*> argv;
            std::string binary = TARVOLIN_SIM_BINARY;
            argv.push_back(binary.data());
            std::vector<std::string> copy = args;
            for (auto& a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~SimProcess() {
        Stop(SIGKILL);
        close(out_);
        close(err_);
    }

    // The one line the simulator prints once its port is ready; empty if it never came.
    std::string WaitUntilReady() {
        line_ += ReadAvailable(out_, Clock::now() + kPatience, true);
        return line_;
    }

    // Signals the simulator and goes on.
    void Signal(int sig) {
        if (pid_ > 0)
            kill(pid_, sig);
    }
    // Signals the simulator and waits for it; its exit code, or 128 + signal.
    int Stop(int sig = SIGTERM) {
        if (pid_ <= 0)
            return status_;
        kill(pid_, sig);
        return Wait();
    }
    int Wait() {
        if (pid_ <= 0)
            return status_;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }
    std::string Stdout() { return line_ + ReadAvailable(out_, Clock::now() + 200ms, false); }
    // Reads stderr until it holds the text; whether it came.
    bool WaitForStderr(const std::string& text) {
        const auto deadline = Clock::now() + kPatience;
        while (errors_.find(text) == std::string::npos && Clock::now() < deadline)
            errors_ += ReadAvailable(err_, std::min(deadline, Clock::now() + 100ms), false);
        return errors_.find(text) != std::string::npos;
    }
    // Whether the simulator has written `text` to stderr by now; waits a millisecond at most,
    // so a caller can serve its own events between looks.
    bool SaidOnStderr(const std::string& text) {
        errors_ += ReadAvailable(err_, Clock::now() + 1ms, false);
        return errors_.find(text) != std::string::npos;
    }
    std::string Stderr() { return errors_ + ReadAvailable(err_, Clock::now() + 200ms, false); }

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    int status_ = -1;
    std::string line_;
    std::string errors_;
};

// Polls a condition until it holds or patience runs out.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto deadline = Clock::now() + kPatience;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        usleep(10'000);
    }
    return true;
}

// What arrived on the port, and how.
struct Received {
    Bytes bytes;
    int reads = 0;                      // read() calls that returned bytes
    bool hungUp = false;                // the line went away
    Clock::time_point first{}, last{};  // arrival of the first and last byte
    protocol::FrameOutcome outcome = protocol::NothingYet{};
};

class Port {
public:
    explicit Port(const fs::path& path) {
        fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio{};
        if (fd_ >= 0 && tcgetattr(fd_, &tio) == 0) {
            cfmakeraw(&tio);
            tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~Port() {
        if (fd_ >= 0)
            close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }

    void Write(const Bytes& bytes) {
        for (std::uint8_t b : bytes)  // one at a time, as the program sends them
            (void)!write(fd_, &b, 1);
    }

    // Reads until a reply is complete (then a little longer, to catch anything after it),
    // the line hangs up, or the deadline passes.
    Received ReadReply(std::chrono::milliseconds within = kPatience) {
        Received r;
        auto deadline = Clock::now() + within;
        bool accepted = false;
        while (Clock::now() < deadline && !r.hungUp) {
            pollfd p{fd_, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0)
                continue;
            std::uint8_t buffer[1024];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                if (r.bytes.empty())
                    r.first = Clock::now();
                r.last = Clock::now();
                ++r.reads;
                r.bytes.insert(r.bytes.end(), buffer, buffer + n);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR) || (p.revents & POLLHUP)) {
                r.hungUp = true;
            }
            if (!accepted) {
                r.outcome = protocol::AcceptFrame(protocol::FrameHolding(r.bytes));
                if (!std::holds_alternative<protocol::NothingYet>(r.outcome)) {
                    accepted = true;
                    deadline = Clock::now() + 100ms;
                }
            }
        }
        return r;
    }

    // Everything that arrives in the given time.
    Received ReadFor(std::chrono::milliseconds period) {
        Received r = ReadReply(period);
        r.outcome = protocol::AcceptFrame(protocol::FrameHolding(r.bytes));
        return r;
    }

private:
    int fd_ = -1;
};

// A running simulator in a folder of its own, and the port it serves.
struct Device {
    TempDir dir;
    SimProcess process;
    std::string ready;

    // Every device logs what it receives to LogFile().
    explicit Device(std::vector<std::string> args, const std::string& port = "COM1")
        : process(WithDir(std::move(args), port)) {
        ready = process.WaitUntilReady();
    }
    fs::path Link(const std::string& port = "COM1") const { return dir.Path() / "ports" / port; }
    fs::path LogFile() const { return dir.Path() / "received.log"; }

private:
    std::vector<std::string> WithDir(std::vector<std::string> args, const std::string& port) {
        args.insert(args.begin(),
                    {"--port", port, "--dir", dir.Path().string(), "--log", LogFile().string()});
        return args;
    }
};

template <typename Record>
const Record* Accepted(const Received& r) {
    const auto* reply = std::get_if<protocol::Reply>(&r.outcome);
    return reply ? std::get_if<Record>(reply) : nullptr;
}

}  // namespace tarvolin::sim::testing
