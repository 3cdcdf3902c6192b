// tarvolin-sim: a simulated reaction-time device on a pseudo-terminal.

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tools/sim/Options.h"
#include "tools/sim/Pty.h"
#include "tools/sim/Server.h"

namespace {

using namespace tarvolin::sim;

// Globals, because a signal handler receives only the signal number and has no other way to reach
// them. Index 0 is the end handed to the server, index 1 the end a handler writes to.
int stopPipe[2] = {-1, -1};
int unplugPipe[2] = {-1, -1};

// Does nothing but write, which is allowed inside a signal handler. The result can be dropped: the
// pipe is non-blocking, and if it is full, the bytes already waiting keep the read end readable.
extern "C" void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(stopPipe[1], &byte, 1);
}

extern "C" void OnUnplugSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(unplugPipe[1], &byte, 1);
}

// The folder of this executable: the program's folder when both are built together.
std::string OwnFolder(const char* argv0) {
    char path[PATH_MAX];
    // readlink adds no terminating null, so the string is built from the returned length. Without
    // a readable /proc it returns -1 and the name the program was started by is resolved instead.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string exe;
    if (n > 0) {
        exe.assign(path, static_cast<std::size_t>(n));
    } else if (realpath(argv0, path)) {
        exe = path;
    } else {
        return ".";
    }
    const auto slash = exe.rfind('/');
    // For "/opt/bin/sim" this gives "/opt/bin"; for "/sim" the slash is at 0 and the cut would
    // leave an empty string, hence the root by itself.
    return slash == 0 ? "/" : exe.substr(0, slash);
}

// The pipes come before the handlers, so no handler can run while its descriptor is still -1.
bool InstallSignals() {
    if (pipe(stopPipe) != 0 || pipe(unplugPipe) != 0)
        return false;
    for (int fd : {stopPipe[0], stopPipe[1], unplugPipe[0], unplugPipe[1]}) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        if (sigaction(sig, &sa, nullptr) != 0)
            return false;
    }
    sa.sa_handler = OnUnplugSignal;
    if (sigaction(SIGUSR1, &sa, nullptr) != 0)
        return false;
    // The default action of SIGPIPE would end the process at a write to a pipe nobody reads;
    // ignored, such a write returns an error instead.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.Value) {
        std::fprintf(stderr, "tarvolin-sim: %s\n", parsed.Error.c_str());
        return 2;
    }
    Options options = *parsed.Value;
    if (options.Help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (options.Dir.empty())
        options.Dir = OwnFolder(argv[0]);
    // The option is tested for presence, not value, so a given seed of 0 is kept. A drawn seed is
    // printed below, which lets the run be repeated.
    const std::uint64_t seed = options.Seed ? *options.Seed : std::random_device{}();

    // Signals first, so a stop that comes during start-up still removes the link.
    if (!InstallSignals()) {
        std::perror("tarvolin-sim: signals");
        return 1;
    }
    // Everything that can fail is tried before the port appears.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(nullptr, std::fclose);
    if (!options.LogFile.empty()) {
        log.reset(std::fopen(options.LogFile.c_str(), "w"));
        if (!log) {
            std::fprintf(stderr, "tarvolin-sim: cannot write %s: %s\n", options.LogFile.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    std::string error;
    auto pty = Pty::Open(error);
    if (!pty) {
        std::fprintf(stderr, "tarvolin-sim: %s\n", error.c_str());
        return 1;
    }
    auto link = PortLink::Claim(options.Dir, options.Port, pty->SlavePath(), error);
    if (!link) {
        std::fprintf(stderr, "tarvolin-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("tarvolin-sim: %s is %s (link %s), speed %g, seed %llu\n", options.Port.c_str(),
                pty->SlavePath().c_str(), link->Path().c_str(), options.Speed,
                static_cast<unsigned long long>(seed));
    // Into a pipe or file stdout is fully buffered, so a script waiting for this line would not
    // see it while the server runs.
    std::fflush(stdout);

    // The terminal and the link move into the server, so the line above has to be printed first.
    // The log stays owned here; declared earlier than the server, it is closed after the server is
    // destroyed.
    Server server(options, seed, std::move(*pty), std::move(*link), stopPipe[0], log.get(),
                  unplugPipe[0]);
    return server.Run();
}
