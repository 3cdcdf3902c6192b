/*
 * Serves the device on its terminal in a single ppoll loop. Received bytes go to the device; its
 * answers pass through Send, where the chosen fault alters them, and Enqueue, which cuts them into
 * timed segments for WriteDue to write. The end of an examination, a hang-up and a return are
 * optional time points, and NextWake turns the earliest into the poll timeout. While the terminal
 * is away pty_ is empty and the link leads nowhere, until ComeBack opens a new terminal and
 * repoints the link.
 */
#include "tools/sim/Server.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "protocol/FrameBuilder.h"

namespace tarvolin::sim {
namespace {

namespace p = tarvolin::protocol;
using namespace std::chrono_literals;

constexpr auto kByteAt9600 = std::chrono::nanoseconds(1'041'667);  // 10 bits a byte

// DetailsUnavailable answers a request for results details, so it counts as that kind when the
// other-kind fault looks for a different one.
p::ReplyKind KindOfAnswer(const Answer& answer) {
    if (const auto* reply = std::get_if<p::Reply>(&answer))
        return p::KindOf(*reply);
    return p::ReplyKind::ResultDetails;
}

p::WireBytes Encode(const Answer& answer) {
    if (const auto* reply = std::get_if<p::Reply>(&answer))
        return p::EncodeReply(*reply);
    return p::EncodeDetailsUnavailable();
}

}  // namespace

// Both flags must be clear before anything is written. They are read through the slave end, which
// the Pty holds open itself, so the test works even while no program has the port open.
bool Server::LineSetUp() const {
    termios tio{};
    return pty_ && tcgetattr(pty_->Slave(), &tio) == 0 && !(tio.c_lflag & (ICANON | ECHO));
}

Server::Server(const Options& options, std::uint64_t seed, Pty pty, PortLink link, int stopFd,
               std::FILE* log, int unplugFd)
    : options_(options),
      device_(seed),
      // Faults draw from their own stream so they never change the examinee's results.
      faultRng_(seed ^ 0x9E3779B97F4A7C15ull),
      pty_(std::move(pty)),
      link_(std::move(link)),
      stopFd_(stopFd),
      unplugFd_(unplugFd),
      log_(log) {}

int Server::Run() {
    for (;;) {
        // ppoll skips a negative descriptor, so the middle entry is inert while there is no
        // terminal. All revents start at 0, so a call interrupted by a signal leads to no reads
        // below.
        pollfd fds[3] = {{stopFd_, POLLIN, 0}, {-1, 0, 0}, {unplugFd_, POLLIN, 0}};
        if (pty_) {
            fds[1].fd = pty_->Master();
            // POLLOUT is asked for only after a write found the line full; otherwise a writable
            // terminal would wake the loop without pause.
            fds[1].events = POLLIN | (blocked_ ? POLLOUT : 0);
        }
        // Sub-millisecond waits: 9600 baud pacing needs a byte every 1.04 ms.
        timespec timeout{60, 0};
        if (const auto wake = NextWake()) {
            // A deadline already past becomes a zero timeout, so ppoll returns at once instead of
            // getting a negative time.
            const auto left = std::clamp<Clock::duration>(*wake - Clock::now(), {}, 60s);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout = {static_cast<time_t>(ns / 1'000'000'000),
                       static_cast<long>(ns % 1'000'000'000)};
        }
        if (ppoll(fds, 3, &timeout, nullptr) < 0 && errno != EINTR) {
            std::fprintf(stderr, "tarvolin-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (fds[0].revents & POLLIN)
            return 0;
        if (fds[2].revents & POLLIN) {
            char sink[16];
            while (read(unplugFd_, sink, sizeof sink) > 0) {
            }
            Unplug();
        }
        if (fds[1].revents & POLLOUT)
            blocked_ = false;
        if (fds[1].revents & POLLIN)
            ReadCommands();

        // Timers come after the input, so a neutral byte read in this same pass still cancels an
        // examination whose time has just run out.
        const auto now = Clock::now();
        if (examinationEnds_ && now >= *examinationEnds_) {
            examinationEnds_.reset();
            Send(p::Reply{device_.FinishExamination()});
        }
        if (hangUpBy_ && pty_ && (now >= *hangUpBy_ || HalfReplyDelivered())) {
            hangUpBy_.reset();
            Vanish();
        }
        if (comeBackAt_ && now >= *comeBackAt_) {
            comeBackAt_.reset();
            ComeBack();
        }
        // Last in the pass, so whatever was queued above can go out without another trip through
        // ppoll.
        WriteDue();
    }
}

// Returns the earliest moment at which something must happen without an event, or nothing. A
// blocked queue adds no deadline, since POLLOUT ends that wait.
std::optional<Server::Clock::time_point> Server::NextWake() const {
    std::optional<Clock::time_point> wake;
    auto consider = [&](const std::optional<Clock::time_point>& t) {
        if (t && (!wake || *t < *wake))
            wake = t;
    };
    consider(examinationEnds_);
    consider(comeBackAt_);
    // The program's reading of the half reply raises no event here, so the loop looks again every
    // 5 ms until the deadline.
    if (hangUpBy_)
        consider(std::min(*hangUpBy_, Clock::now() + 5ms));
    // A program setting up the line raises no event either, hence the check every 10 ms. Once it
    // is set up, the wait is exactly the gap still due.
    if (!out_.empty() && !blocked_ && pty_)
        consider(LineSetUp() ? lastWrite_ + out_.front().Gap : Clock::now() + 10ms);
    return wake;
}

void Server::ReadCommands() {
    std::uint8_t buffer[256];
    const ssize_t n = read(pty_->Master(), buffer, sizeof buffer);
    // A failed read gives -1, so the loop body does not run.
    for (ssize_t i = 0; i < n; ++i) {
        const std::uint8_t byte = buffer[i];
        Log(byte);
        const Response r = device_.Receive(byte);
        if (r.Unknown)
            std::fprintf(stderr, "tarvolin-sim: ignored unknown byte 0x%02X\n", byte);
        if (r.Started) {
            // A 40 second program at speed 10 ends 4 seconds from now, at speed 0.5 after 80.
            // Speed 0 cannot be divided by, so the examination is finished and its summary sent on
            // the spot. A start byte during a run simply sets a new end.
            examinationEnds_ = Clock::now();
            if (options_.Speed > 0)
                *examinationEnds_ += std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(device_.ExaminationSeconds() / options_.Speed));
            else
                Send(p::Reply{device_.FinishExamination()});
        }
        // Covers both a neutral byte that stopped the run and the immediate finish above. A timer
        // left behind would call FinishExamination with nothing running and trip its assertion.
        if (!device_.ExaminationRunning())
            examinationEnds_.reset();
        if (r.Reply)
            Send(*r.Reply);
    }
}

void Server::Log(std::uint8_t byte) {
    if (!log_)
        return;
    const std::chrono::duration<double> since = Clock::now() - started_;
    std::fprintf(log_, "%.6f 0x%02X\n", since.count(), byte);
    std::fflush(log_);
}

// Applies the fault mode to one answer and queues the result. While the device is merely
// unplugged, answers are still queued and wait for the line; after a hang-up without a return they
// are dropped.
void Server::Send(const Answer& answer) {
    if ((!pty_ && !unplugged_) || hangUpBy_)
        return;  // vanished or vanishing: nothing more reaches the line
    p::WireBytes bytes;
    bool hangUp = false;
    switch (options_.FaultMode) {
        case Fault::Silence:
            return;
        case Fault::OtherKind:
            bytes = p::EncodeReply(device_.ReplyOtherThan(KindOfAnswer(answer)));
            break;
        case Fault::Garbage: {
            // No 0xFF anywhere, so no header can form at any offset.
            bytes.resize(std::uniform_int_distribution<std::size_t>(6, 60)(faultRng_));
            for (auto& b : bytes)
                b = static_cast<std::uint8_t>(
                    std::uniform_int_distribution<int>(0, 0xFE)(faultRng_));
            break;
        }
        case Fault::Stray:
            bytes = Encode(answer);
            bytes.insert(
                bytes.begin(),
                static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 0xFF)(faultRng_)));
            break;
        case Fault::Hangup:
            bytes = Encode(answer);
            // Only the first answer is cut: 21 bytes become 10. hungUp_ stays set, so after a
            // return the answers go out whole.
            if (!hungUp_) {
                hungUp_ = true;
                hangUp = true;
                bytes.resize(bytes.size() / 2);
            }
            break;
        case Fault::None:
        case Fault::Chunked:
            bytes = Encode(answer);
            break;
    }
    Enqueue(std::move(bytes), hangUp);
}

void Server::Enqueue(std::vector<std::uint8_t> bytes, bool hangUpAfter) {
    // Every segment of one answer carries the same number, which lets Unplug tell its pieces from
    // those of other answers.
    const std::uint64_t answer = ++answers_;
    lastWhole_ = bytes;
    lastWholeId_ = answer;
    std::vector<std::vector<std::uint8_t>> pieces;
    if (options_.FaultMode == Fault::Chunked) {
        for (std::size_t at = 0; at < bytes.size();) {
            // At least two pieces for any reply of two bytes or more.
            const std::size_t most = std::clamp<std::size_t>(bytes.size() / 2, 1, 16);
            // For 40 bytes half would be 20, capped to 16, so each piece has 1 to 16 bytes and
            // there are at least three.
            const std::size_t size = std::uniform_int_distribution<std::size_t>(1, most)(faultRng_);
            const std::size_t end = std::min(bytes.size(), at + size);
            pieces.emplace_back(bytes.begin() + static_cast<long>(at),
                                bytes.begin() + static_cast<long>(end));
            at = end;
        }
    } else {
        pieces.push_back(std::move(bytes));
    }

    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // The first piece has no pause of its own; later ones wait 2 to 8 ms, measured from the
        // last write.
        Clock::duration gap{};
        if (i > 0)
            gap = std::chrono::milliseconds(std::uniform_int_distribution<int>(2, 8)(faultRng_));
        if (options_.Wire) {
            // One segment per byte, each waiting a byte's time after the one before, so 10 bytes
            // take about 10.4 ms. The pause between pieces is added to the first byte only.
            for (std::uint8_t b : pieces[i]) {
                out_.push_back({{b}, gap + kByteAt9600, false, answer});
                gap = {};
            }
        } else {
            out_.push_back({std::move(pieces[i]), gap, false, answer});
        }
    }
    if (hangUpAfter) {
        // Half of a one-byte answer is nothing, and with --wire that yields no segment. An empty
        // one is queued so that the hang-up still has something to ride on.
        if (out_.empty())
            out_.push_back({{}, {}, false});
        out_.back().HangUpAfter = true;
    }
}

// Writes segments for as long as the front one is due. A segment leaves the queue once it is
// written completely or has failed for good.
void Server::WriteDue() {
    // A line nobody has set up yet (a new terminal is canonical and echoes) would mangle the
    // reply and echo it back as commands; a real device's bytes are lost then. They wait.
    while (pty_ && !blocked_ && !out_.empty() && lastWrite_ + out_.front().Gap <= Clock::now() &&
           LineSetUp()) {
        Segment& s = out_.front();
        if (!s.Bytes.empty()) {
            const ssize_t n = write(pty_->Master(), s.Bytes.data(), s.Bytes.size());
            if (n > 0) {
                lastWrite_ = Clock::now();
                lastWritten_ = s.Answer;
            }
            if (n < 0) {
                // A full line keeps the segment and waits for POLLOUT, and an interrupted call is
                // simply tried again. On any other error the segment is dropped, so the loop
                // cannot spin on it forever.
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    blocked_ = true;
                } else if (errno != EINTR) {
                    std::fprintf(stderr, "tarvolin-sim: write: %s\n", std::strerror(errno));
                    out_.pop_front();
                }
                continue;
            }
            s.Bytes.erase(s.Bytes.begin(), s.Bytes.begin() + n);
            // A short write means the line is full; the remaining bytes stay at the front for when
            // it has room.
            if (!s.Bytes.empty()) {
                blocked_ = true;
                continue;
            }
        }
        const bool hangUp = s.HangUpAfter;
        out_.pop_front();
        if (hangUp) {
            // Closing the master side throws away what the program has not read yet, so
            // wait (a little) until the half reply has left the line.
            hangUpBy_ = Clock::now() + 500ms;
            // Nothing queued behind the half reply may follow it onto the line.
            out_.clear();
        }
    }
}

bool Server::HalfReplyDelivered() const {
    int queued = 0;
    // FIONREAD on the slave end counts the bytes the program has not read yet. If the count cannot
    // be had, the reply is taken as delivered rather than waited for.
    return ioctl(pty_->Slave(), FIONREAD, &queued) != 0 || queued == 0;
}

void Server::Vanish() {
    std::fprintf(stderr, "tarvolin-sim: hanging up %s mid-reply\n", pty_->SlavePath().c_str());
    // Closes both ends. The message above needs the path, so it has to come first.
    pty_.reset();
    DetachLink();
    out_.clear();
    blocked_ = false;
    // Without a return time comeBackAt_ stays empty: the device remains gone while the loop runs
    // on until it is told to stop.
    if (options_.ReturnAfterMs)
        comeBackAt_ = Clock::now() + std::chrono::milliseconds(*options_.ReturnAfterMs);
}

void Server::DetachLink() {
    // The closed terminal's number is soon another program's: the link must not lead there
    // while the device is away. It stays (a port that is waited for keeps its name), leading
    // nowhere, as an unplugged adapter's stable name does.
    std::string error;
    // Going through Repoint also records the new target in link_, so its destructor still
    // recognises the link as its own and removes it.
    if (!link_.Repoint(link_.Path() + ".away", error))
        std::fprintf(stderr, "tarvolin-sim: %s\n", error.c_str());
}

void Server::Unplug() {
    if (!pty_ || unplugged_ || hangUpBy_)
        return;
    std::fprintf(stderr, "tarvolin-sim: unplugged %s for %d ms\n", pty_->SlavePath().c_str(),
                 options_.UnplugForMs);
    pty_.reset();
    DetachLink();
    // Tells Send that this absence is temporary; an empty pty_ alone would make it discard
    // answers.
    unplugged_ = true;
    blocked_ = false;
    // A reply cut off by the pull is sent again whole once the line is back; the program
    // drops the part it got.
    if (!out_.empty() && out_.front().Answer == lastWritten_ && lastWritten_ == lastWholeId_) {
        const std::uint64_t cut = lastWritten_;
        std::erase_if(out_, [cut](const Segment& s) { return s.Answer == cut; });
        std::deque<Segment> rest;
        rest.swap(out_);
        Enqueue(lastWhole_, false);
        out_.insert(out_.end(), rest.begin(), rest.end());
    }
    comeBackAt_ = Clock::now() + std::chrono::milliseconds(options_.UnplugForMs);
}

void Server::ComeBack() {
    unplugged_ = false;
    // Gaps of waiting segments now count from the return, not from a write on the old terminal.
    lastWrite_ = Clock::now();
    std::string error;
    auto pty = Pty::Open(error);
    // pty_ is set only once the link leads to the new terminal. On failure the local Pty closes it
    // again, and no further attempt is scheduled.
    if (pty && link_.Repoint(pty->SlavePath(), error)) {
        std::fprintf(stderr, "tarvolin-sim: back as %s\n", pty->SlavePath().c_str());
        pty_ = std::move(pty);
        return;
    }
    std::fprintf(stderr, "tarvolin-sim: cannot come back: %s\n", error.c_str());
}

}  // namespace tarvolin::sim
