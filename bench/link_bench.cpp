// Device link figures on a real pseudo-terminal, run by hand:
//   link_bench [--replies N] [--seconds S]
// (a) latency from the last reply byte written on the device side to the accepted reply
//     arriving on the receiving (UI) thread, median and 99th percentile;
// (b) CPU time one reader uses during silence and on a hung-up line, beside a reference
//     loop that busy-polls the input count;
// (c) the line coming back: the time from the device vanishing (its terminal closed) to the
//     link saying so, from its return (a new terminal behind the same ports/ name) to the
//     port open again, and the whole process's CPU while it is waited for.

#include <sys/ioctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/Percentile.h"
#include "link/ReadCom.h"
#include "link/Seriall_Unit.h"
#include "protocol/FrameBuilder.h"
#include "tests/platform/PseudoTerminal.h"

using tarvolin::bench::Percentile;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tarvolin::link::ReplyHandler;
using tarvolin::link::TReadCom;
using tarvolin::link::TSeriall;
using tarvolin::testing::Bytes;
using tarvolin::testing::PseudoTerminal;
using tarvolin::testing::TempHome;

double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The receiving thread: posted calls land here and are run at once.
class Receiver final : public ReplyHandler {
public:
    tarvolin::link::PostToUi Poster() {
        return [this](std::function<void()> call) {
            {
                std::lock_guard lock(mutex_);
                calls_.push_back(std::move(call));
            }
            posted_.notify_one();
        };
    }
    // Waits for one hand-over, runs it and returns when it arrived here.
    Clock::time_point Next() {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [this] { return !calls_.empty(); });
        const Clock::time_point arrived = Clock::now();
        auto call = std::move(calls_.front());
        calls_.erase(calls_.begin());
        lock.unlock();
        call();
        return arrived;
    }
    void ReplyAccepted(const tarvolin::protocol::Reply&,
                       const tarvolin::link::FrameBytes&) override {
        ++accepted;
    }
    void DetailsUnavailable() override {}
    int accepted = 0;

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<std::function<void()>> calls_;
};

struct Setup {
    TempHome home;
    PseudoTerminal pty;
    TSeriall link;
    Receiver receiver;
    Setup() {
        home.MapPort("COM1", pty.Path());
        link.SetHomeFolder(home.Path());
        if (!link.OpenPort("COM1", false)) {
            std::fprintf(stderr, "cannot open the pseudo-terminal\n");
            std::exit(1);
        }
    }
};

void Latency(int replies) {
    Setup s;
    const Bytes wire = tarvolin::protocol::EncodeReply(
        tarvolin::protocol::SummaryResults{35, 7, 150, 1, 2, 3, 4, 5, 6});
    const Bytes head(wire.begin(), wire.end() - 1);
    const Bytes last(wire.end() - 1, wire.end());
    std::vector<double> ms;
    for (int i = 0; i < replies; ++i) {
        s.link.ResetFrame();
        TReadCom reader(s.link, s.receiver.Poster(), s.receiver);
        s.pty.Send(head);
        s.pty.WaitQueued(0);
        std::this_thread::sleep_for(5ms);  // the reader is back in its wait
        const Clock::time_point sent = Clock::now();
        s.pty.Send(last);
        const Clock::time_point arrived = s.receiver.Next();
        ms.push_back(std::chrono::duration<double, std::milli>(arrived - sent).count());
    }
    std::printf(
        "| reply latency, last byte -> receiving thread | %d replies | median %.3f ms | "
        "p99 %.3f ms |\n",
        s.receiver.accepted, Percentile(ms, 0.5), Percentile(ms, 0.99));
}

// CPU seconds the process uses over `seconds` while this thread only sleeps.
double CpuOver(double seconds) {
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return ProcessCpuSeconds() - before;
}

void Row(const char* what, double seconds, double cpu) {
    std::printf("| %-44s | %5.1f s | CPU %8.4f s | %5.1f %% of a core |\n", what, seconds, cpu,
                100.0 * cpu / seconds);
}

void Cpu(double seconds) {
    {
        Setup s;
        TReadCom reader(s.link, s.receiver.Poster(), s.receiver);
        std::this_thread::sleep_for(50ms);
        Row("reader, silent line", seconds, CpuOver(seconds));
        s.pty.HangUp();
        std::this_thread::sleep_for(50ms);
        Row("reader, hung-up line", seconds, CpuOver(seconds));
        s.link.RequestStop();
    }
    {
        // What the loop costs when it polls the count without ever waiting.
        Setup s;
        const int fd = s.pty.Slave();
        std::atomic<bool> stop{false};
        std::thread spin([&] {
            while (!stop.load()) {
                int count = 0;
                ::ioctl(fd, FIONREAD, &count);
            }
        });
        Row("reference: FIONREAD busy poll, silent line", seconds, CpuOver(seconds));
        stop = true;
        spin.join();
    }
}

// Rounds of pulling the device out and plugging it in again, with a reader waiting for a
// reply (`waiting`) or with the line idle.
void ComesBack(int rounds, double seconds, bool waiting) {
    using tarvolin::link::LineStatus;
    std::mutex mutex;
    std::condition_variable told;
    LineStatus status = LineStatus::NoPort;
    Clock::time_point at{};
    TempHome home;
    auto first = std::make_unique<PseudoTerminal>();
    home.MapPort("COM1", first->Path());
    TSeriall link;
    link.SetHomeFolder(home.Path());
    link.SetLineListener([&](LineStatus now, const std::string&) {
        std::lock_guard lock(mutex);
        status = now;
        at = Clock::now();
        told.notify_all();
    });
    Receiver receiver;
    link.OpenPort("COM1", false);
    std::unique_ptr<TReadCom> reader;
    if (waiting)
        reader = std::make_unique<TReadCom>(link, receiver.Poster(), receiver);
    auto until = [&](LineStatus wanted) {
        std::unique_lock lock(mutex);
        told.wait_for(lock, 10s, [&] { return status == wanted; });
        return at;
    };
    std::vector<double> noticeMs, reconnectMs;
    for (int i = 0; i < rounds; ++i) {
        const auto pulled = Clock::now();
        first->HangUp();
        noticeMs.push_back(
            std::chrono::duration<double, std::milli>(until(LineStatus::Lost) - pulled).count());
        if (i == 0)
            Row(waiting ? "device pulled out, reader waiting" : "device pulled out, idle", seconds,
                CpuOver(seconds));
        auto back = std::make_unique<PseudoTerminal>();
        const auto plugged = Clock::now();
        home.MapPort("COM1", back->Path());
        reconnectMs.push_back(
            std::chrono::duration<double, std::milli>(until(LineStatus::Open) - plugged).count());
        first = std::move(back);
    }
    const char* how = waiting ? "reader waiting" : "idle";
    std::printf("| pulled out -> noticed, %s (%d rounds) | median %.1f ms | p99 %.1f ms | |\n", how,
                rounds, Percentile(noticeMs, 0.5), Percentile(noticeMs, 0.99));
    std::printf("| back -> port open again, %s (%d rounds) | median %.1f ms | p99 %.1f ms | |\n",
                how, rounds, Percentile(reconnectMs, 0.5), Percentile(reconnectMs, 0.99));
    link.RequestStop();
    reader.reset();
}

}  // namespace

int main(int argc, char** argv) {
    int replies = 1000;
    double seconds = 10.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--replies") == 0)
            replies = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(0.1, std::atof(argv[i + 1]));
    }
    std::printf("| measure | span | value | |\n|---|---|---|---|\n");
    Latency(replies);
    Cpu(seconds);
    ComesBack(std::min(replies, 50), seconds, true);
    ComesBack(std::min(replies, 50), seconds, false);
    return 0;
}
