// Start-up of a windowed program as a user sees it, from outside the process:
//   perf_startup [--runs N] [--idle S] PROGRAM TITLE [PROGRAM TITLE ...]
// PROGRAM may carry arguments after it, separated by single spaces ("tarvolin --database
// x.db"); the line printed for it names it so.
// Needs an X server (DISPLAY, e.g. Xvfb without a window manager). For each run of each
// program it starts the program and takes the time until the X server maps a top-level
// window with that title, then lets the program idle for S seconds and reads its resident
// memory (VmRSS) and the CPU it used while idle; then it stops the program. Runs of the
// programs alternate, so a noisy machine disturbs them alike. Prints one line per program:
//   <program> <median ms to mapped> <min ms> <median RSS KiB> <median idle CPU %>
// "Mapped" is the moment the window becomes viewable; its first paint follows within the
// same turn of the program's event loop.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Target {
    std::string program;
    std::string title;
    std::vector<double> ms, rssKiB, idleCpu;
};

std::string WindowTitle(xcb_connection_t* x, xcb_window_t w) {
    auto cookie = xcb_get_property(x, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(x, cookie, nullptr);
    if (!reply)
        return {};
    std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                      static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return title;
}

long StatusKiB(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Fields after the command: state is field 3, utime 14, stime 15.
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < stat.size()) {
        const auto end = stat.find(' ', at);
        fields.push_back(stat.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (std::atof(fields.at(11).c_str()) + std::atof(fields.at(12).c_str())) / ticks;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One run: start, wait for the mapped window, idle, measure, stop. False on a failure.
bool RunOnce(xcb_connection_t* x, Target& t, double idleSeconds) {
    const Clock::time_point start = Clock::now();
    std::vector<std::string> words;
    for (std::size_t at = 0; at <= t.program.size();) {
        const std::size_t end = std::min(t.program.find(' ', at), t.program.size());
        words.push_back(t.program.substr(at, end - at));
        at = end + 1;
    }
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    bool mapped = false;
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    while (!mapped && Clock::now() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (!event) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                std::fprintf(stderr, "%s ended before showing a window\n", t.program.c_str());
                return false;
            }
            // The X connection is watched with a short sleep: fine enough for a start-up
            // that takes tens of milliseconds.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (WindowTitle(x, map->window) == t.title) {
                t.ms.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                mapped = true;
            }
        }
        std::free(event);
    }
    if (mapped) {
        const double cpuBefore = CpuSeconds(pid);
        std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
        t.idleCpu.push_back(100.0 * (CpuSeconds(pid) - cpuBefore) / idleSeconds);
        t.rssKiB.push_back(static_cast<double>(StatusKiB(pid, "VmRSS:")));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!mapped)
        std::fprintf(stderr, "%s: no window titled '%s' within 30 s\n", t.program.c_str(),
                     t.title.c_str());
    return mapped;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    double idle = 2.0;
    std::vector<Target> targets;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc)
            idle = std::max(0.1, std::atof(argv[++i]));
        else if (i + 1 < argc) {
            targets.push_back({argv[i], argv[i + 1], {}, {}, {}});
            ++i;
        }
    }
    if (targets.empty()) {
        std::fprintf(stderr, "usage: perf_startup [--runs N] [--idle S] PROGRAM TITLE ...\n");
        return 2;
    }
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "perf_startup: no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    // One unmeasured start each, so every program meets warm file caches.
    for (Target& t : targets) {
        Target warm = t;
        if (!RunOnce(x, warm, 0.1))
            return 1;
    }
    for (int r = 0; r < runs; ++r) {
        for (Target& t : targets) {
            if (!RunOnce(x, t, idle))
                return 1;
        }
    }
    for (const Target& t : targets) {
        std::printf("%s %.1f %.1f %.0f %.2f\n", t.program.c_str(), Median(t.ms),
                    *std::min_element(t.ms.begin(), t.ms.end()), Median(t.rssKiB),
                    Median(t.idleCpu));
    }
    xcb_disconnect(x);
    return 0;
}
