// Window figures with the real window on Qt's offscreen platform and the real link on a
// pseudo-terminal whose far side plays the device, run by hand or by bench/perf-report:
//   perf_window [--replies N] [--wait-seconds S] [--draws N]   (N draws and N panel fills)
// (a) reply latency: the device's last byte written -> the views filled on the UI thread,
//     for each reply kind, beside that frame's time on a 9600 baud wire;
// (b) CPU the whole process uses while the window waits S seconds for a reply that never
//     comes (reader asleep in the OS, the 150 ms blink timer running);
// (c) the chart: one draw of 100 bars, beside clearing the same image;
// (d) the statistics panel: filled and painted for 100 stimuli, beside the 5 ms it may take,
//     and the statistics alone beside the whole fill.
// Prints Markdown table rows: | measure | Tarvolin | reference | ratio |

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/Percentile.h"
#include "link/ReadCom.h"
#include "protocol/FrameBuilder.h"
#include "protocol/ResultTexts.h"
#include "report/ReactionChart.h"
#include "report/Statistics.h"
#include "tests/platform/PseudoTerminal.h"
#include "window/Application.h"
#include "window/Controls.h"
#include "window/UnitForm.h"

using tarvolin::bench::Percentile;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace p = tarvolin::protocol;
using tarvolin::testing::Bytes;
using tarvolin::testing::PseudoTerminal;
using tarvolin::testing::TempHome;
using tarvolin::window::TForm1;

constexpr double kWireMsPerByte = 10.0 / 9.6;  // 10 bits a byte at 9600 baud

double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The real window; an accepted reply fills the views as always, and the moment they are
// filled is noted. The alert that follows in the program (a flash with fixed pauses) is
// left out: it is not part of getting the reply on screen.
class TimedForm final : public TForm1 {
public:
    using TForm1::TForm1;
    void ReplyAccepted(const p::Reply& reply, const tarvolin::link::FrameBytes&) override {
        ApplyReply(reply);
        UpdateWindow();
        filled = Clock::now();
        ++replies;
        if (loop)
            loop->quit();
    }
    Clock::time_point filled{};
    int replies = 0;
    QEventLoop* loop = nullptr;
};

std::vector<p::StimulusEntry> Entries(std::size_t count) {
    std::vector<p::StimulusEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i % 100),
                           static_cast<std::uint8_t>(1u << (i % 5))});
    }
    return entries;
}

std::vector<p::ReactionCode> Reactions(std::size_t count) {
    std::vector<p::ReactionCode> codes;
    for (std::size_t i = 0; i < count; ++i)
        codes.push_back(i % 9 == 8 ? p::ReactionCode(240 + i % 4)
                                   : static_cast<p::ReactionCode>(25 + i % 60));
    return codes;
}

struct Bench {
    TempHome home;
    PseudoTerminal device;
    std::unique_ptr<TimedForm> form;

    Bench() {
        home.MapPort("COM1", device.Path());
        std::ofstream(home.Path() / "opcje.opt", std::ios::binary) << "COM1\r\n";
        form = std::make_unique<TimedForm>(home.Path());
        form->show();
        QCoreApplication::processEvents();
        if (!form->Seriall->PortOpen()) {
            std::fprintf(stderr, "perf_window: the window did not open its port\n");
            std::exit(1);
        }
    }

    // A reader as the window starts one: its hand-overs are queued calls on the UI thread.
    void StartReader() {
        form->Reader.reset();
        TForm1* target = form.get();
        form->Reader = std::make_unique<tarvolin::link::TReadCom>(
            *form->Seriall,
            [target](std::function<void()> call) {
                QMetaObject::invokeMethod(target, std::move(call), Qt::QueuedConnection);
            },
            *form);
    }
};

void Latency(Bench& b, const char* name, const p::Reply& reply, int count) {
    const Bytes wire = p::EncodeReply(reply);
    const Bytes head(wire.begin(), wire.end() - 1);
    const Bytes last(wire.end() - 1, wire.end());
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        b.form->Seriall->ResetFrame();
        b.StartReader();
        b.device.Send(head);
        b.device.WaitQueued(0);
        std::this_thread::sleep_for(3ms);  // the reader is back asleep in the OS
        QEventLoop loop;
        b.form->loop = &loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        const int before = b.form->replies;
        const Clock::time_point sent = Clock::now();
        b.device.Send(last);
        loop.exec();
        b.form->loop = nullptr;
        if (b.form->replies != before + 1) {
            std::fprintf(stderr, "perf_window: a %s reply was not applied\n", name);
            std::exit(1);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(b.form->filled - sent).count());
    }
    const double wireMs = static_cast<double>(wire.size()) * kWireMsPerByte;
    std::printf(
        "| reply latency, %s (%zu B): last byte -> views filled, median / p99 | %.2f / %.2f ms "
        "| wire time %.1f ms | %.3f |\n",
        name, wire.size(), Percentile(ms, 0.5), Percentile(ms, 0.99), wireMs,
        Percentile(ms, 0.5) / wireMs);
}

void WaitingCpu(Bench& b, double seconds) {
    b.form->Seriall->ResetFrame();
    b.form->SetWaiting(true);
    b.StartReader();
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(static_cast<long>(seconds * 1000)), &loop,
                       &QEventLoop::quit);
    const double before = ProcessCpuSeconds();
    loop.exec();
    const double cpu = ProcessCpuSeconds() - before;
    b.form->Seriall->RequestStop();
    b.form->Reader.reset();
    b.form->SetWaiting(false);
    std::printf(
        "| CPU while the window waits %.0f s for a reply (whole process) | %.3f s = %.2f %% "
        "of a core | a busy poll: 100 %% | %.4f |\n",
        seconds, cpu, 100.0 * cpu / seconds, cpu / seconds);
}

void Chart(int draws) {
    const QSize size(593, 379);  // the chart's drawing surface
    QImage image(size, QImage::Format_RGB32);
    std::vector<tarvolin::report::ChartRow> rows;
    const auto entries = Entries(p::kReactionRoom);
    const auto codes = Reactions(p::kReactionRoom);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        rows.push_back({QString::fromStdString(p::StimulusText(entries[i].Kinds)),
                        QString::fromStdString(p::ReactionText(codes[i]))});
    }
    auto time = [&](auto&& work) {
        std::vector<double> us;
        for (int i = 0; i < draws; ++i) {
            const Clock::time_point start = Clock::now();
            work();
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        return Percentile(us, 0.5);
    };
    const int rowCount = static_cast<int>(rows.size()) + 1;
    const double draw = time([&] { tarvolin::report::DrawReactionChart(image, rowCount, rows); });
    const double clear = time([&] { image.fill(Qt::white); });
    std::printf(
        "| chart: draw 100 bars on %dx%d, median of %d | %.0f us | clearing the image: "
        "%.0f us | %.1f |\n",
        size.width(), size.height(), draws, draw, clear, draw / clear);
}

void StatisticsPanel(Bench& b, int fills) {
    const p::ResultDetails details{120, Entries(p::kReactionRoom), Reactions(p::kReactionRoom)};
    TForm1& form = *b.form;
    form.ApplyReply(details);
    auto time = [&](auto&& work) {
        std::vector<double> us;
        for (int i = 0; i < fills; ++i) {
            const Clock::time_point start = Clock::now();
            work();
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        return Percentile(us, 0.5);
    };
    // What the examiner waits for: the figures computed, the labels, table and histogram
    // filled, and the panel painted.
    const double panel = time([&] {
        form.BtnSTATClick();
        form.PanelSTAT->repaint();
    });
    std::size_t sink = 0;
    const double alone = time([&] { sink += tarvolin::report::StatisticsOf(details).times.count; });
    if (sink != static_cast<std::size_t>(fills) * form.LabelStatLiczba->text().toULongLong()) {
        std::fprintf(stderr, "perf_window: the statistics panel shows other figures\n");
        std::exit(1);
    }
    constexpr double kGoalUs = 5000;
    std::printf(
        "| statistics panel: filled and painted for 100 stimuli, median of %d | %.0f us | goal: "
        "5 ms | %.2f |\n",
        fills, panel, panel / kGoalUs);
    std::printf(
        "| statistics of 100 stimuli alone (StatisticsOf), median of %d | %.0f us | the panel "
        "filled: %.0f us | %.3f |\n",
        fills, alone, panel, alone / panel);
}

}  // namespace

int main(int argc, char** argv) {
    int replies = 200;
    double waitSeconds = 60;
    int draws = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--replies") == 0)
            replies = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--wait-seconds") == 0)
            waitSeconds = std::max(0.1, std::atof(argv[i + 1]));
        else if (std::strcmp(argv[i], "--draws") == 0)
            draws = std::max(1, std::atoi(argv[i + 1]));
    }
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    tarvolin::window::SetUpApplication(app);
    {
        Bench b;
        Latency(b, "summary", p::SummaryResults{35, 7, 150, 20, 1, 2, 3, 4, 5}, replies);
        Latency(b, "layout details", p::LayoutDetails{{0x0E, 0x0D, 0x0B, 0x07, 0x0F}}, replies);
        Latency(b, "program details, 106 stimuli", p::ProgramDetails{120, Entries(p::kEntryRoom)},
                replies);
        Latency(b, "results details, 100 stimuli",
                p::ResultDetails{120, Entries(p::kReactionRoom), Reactions(p::kReactionRoom)},
                replies);
        WaitingCpu(b, waitSeconds);
        StatisticsPanel(b, draws);
    }
    Chart(draws);
    return 0;
}
