/*
 * Opens a pseudo-terminal and publishes its path as a symbolic link under a port name. Both
 * classes own what they hold: destroying a Pty closes its two descriptors, and destroying a
 * PortLink removes the link if it still has the target this object gave it. An empty target_ marks
 * a PortLink that owns nothing. When the terminal is replaced, the link is kept and moved to the
 * new path with Repoint.
 */
#include "tools/sim/Pty.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tarvolin::sim {
namespace {

std::string Why(const std::string& what) {
    // Reads errno, so it must be called before anything else can change it.
    return what + ": " + std::strerror(errno);
}

std::optional<std::string> ReadLink(const std::string& path) {
    std::string target(4096, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    // readlink neither terminates the text nor reports truncation, so a completely filled buffer
    // is treated as a failure.
    if (n < 0 || static_cast<std::size_t>(n) >= target.size())
        return std::nullopt;
    target.resize(static_cast<std::size_t>(n));
    return target;
}

}  // namespace

std::optional<Pty> Pty::Open(std::string& error) {
    // Owns the descriptors from the start, so each early return below closes whatever was opened
    // so far.
    Pty pty;
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of this process.
    pty.master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (pty.master_ < 0) {
        error = Why("cannot open a pseudo-terminal");
        return std::nullopt;
    }
    const char* name = nullptr;
    if (grantpt(pty.master_) != 0 || unlockpt(pty.master_) != 0 ||
        (name = ptsname(pty.master_)) == nullptr) {
        error = Why("cannot unlock the pseudo-terminal");
        return std::nullopt;
    }
    // Copied at once, because ptsname returns a buffer that a later call may overwrite.
    pty.slavePath_ = name;
    pty.slave_ = open(name, O_RDWR | O_NOCTTY);
    if (pty.slave_ < 0) {
        error = Why("cannot open " + pty.slavePath_);
        return std::nullopt;
    }
    // The line stays as the kernel makes a new terminal (canonical, echoing, translating), as
    // a freshly plugged adapter comes: the program must set it up itself, every time it opens.
    const int flags = fcntl(pty.master_, F_GETFL);
    // With O_NONBLOCK a full line makes write fail with EAGAIN instead of stalling the server's
    // loop and its timers.
    fcntl(pty.master_, F_SETFL, flags | O_NONBLOCK);
    fcntl(pty.master_, F_SETFD, FD_CLOEXEC);
    fcntl(pty.slave_, F_SETFD, FD_CLOEXEC);
    return pty;
}

Pty::Pty(Pty&& other) noexcept
    : master_(std::exchange(other.master_, -1)),
      slave_(std::exchange(other.slave_, -1)),
      slavePath_(std::move(other.slavePath_)) {}

Pty& Pty::operator=(Pty&& other) noexcept {
    if (this != &other) {
        Close();
        master_ = std::exchange(other.master_, -1);
        slave_ = std::exchange(other.slave_, -1);
        slavePath_ = std::move(other.slavePath_);
    }
    return *this;
}

Pty::~Pty() {
    Close();
}

void Pty::Close() {
    if (slave_ >= 0)
        close(slave_);
    if (master_ >= 0)
        close(master_);
    slave_ = master_ = -1;
}

std::optional<PortLink> PortLink::Claim(const std::string& dir, const std::string& name,
                                        const std::string& target, std::string& error) {
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "no folder " + dir;
        return std::nullopt;
    }
    const std::string ports = dir + "/ports";
    if (mkdir(ports.c_str(), 0755) != 0 && errno != EEXIST) {
        error = Why("cannot create " + ports);
        return std::nullopt;
    }
    const std::string path = ports + "/" + name;

    // Creating the link is itself the test whether the name is free, so two devices starting
    // together cannot both succeed here.
    if (symlink(target.c_str(), path.c_str()) == 0)
        return PortLink(path, target);
    if (errno != EEXIST) {
        error = Why("cannot create the link " + path);
        return std::nullopt;
    }
    const auto old = ReadLink(path);
    if (!old) {
        error = path + " exists and is not a link; leaving it alone";
        return std::nullopt;
    }
    // stat follows the link, so success means its target exists; a link to a closed terminal fails
    // the test and may be replaced.
    if (stat(path.c_str(), &st) == 0) {
        error = path + " already points at " + *old +
                ", which exists: another device holds this port (remove the link if it "
                "is yours to replace)";
        return std::nullopt;
    }
    // Starts with the old target and takes ownership only when Repoint stores the new one.
    PortLink link(path, *old);
    if (!link.Repoint(target, error)) {
        link.target_.clear();  // not ours: never remove it
        return std::nullopt;
    }
    return link;
}

PortLink::PortLink(PortLink&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)) {
    // A moved-from string may keep its text; cleared, it stops the other object's destructor from
    // removing the link.
    other.target_.clear();
}

PortLink::~PortLink() {
    Remove();
}

bool PortLink::Repoint(const std::string& target, std::string& error) {
    // A new link beside the old one, renamed over it: there is never a moment without one.
    const std::string temporary = path_ + ".new." + std::to_string(getpid());
    // Clears a leftover of the same name, which would make symlink fail with EEXIST.
    unlink(temporary.c_str());
    if (symlink(target.c_str(), temporary.c_str()) != 0) {
        error = Why("cannot create the link " + temporary);
        return false;
    }
    if (rename(temporary.c_str(), path_.c_str()) != 0) {
        error = Why("cannot replace " + path_);
        unlink(temporary.c_str());
        return false;
    }
    target_ = target;
    return true;
}

void PortLink::Remove() {
    if (target_.empty())
        return;
    if (ReadLink(path_) == target_)
        unlink(path_.c_str());
    target_.clear();
}

}  // namespace tarvolin::sim
