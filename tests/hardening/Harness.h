#pragma once
// What the soak and the fault campaign share: the real window on a private home folder, the
// real simulator serving that folder's ports, a watch on the UI thread's event loop, and the
// process's own thread and memory counts.

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Frame.h"
#include "protocol/FrameBuilder.h"
#include "protocol/ResultTexts.h"
#include "tests/sim/SimProcess.h"
#include "tools/sim/Device.h"
#include "window/Controls.h"
#include "window/UnitForm.h"

namespace tarvolin::hardening {

namespace fs = std::filesystem;
namespace p = tarvolin::protocol;
using sim::testing::SimProcess;
using sim::testing::TempDir;
using window::TForm1;

// The real window; every reply that reaches the views is noted, in order, before the window
// handles it. With `quickNotice` the alert after a reply (its fixed pauses add up to 400 ms)
// is replaced by its one lasting effect, leaving the waiting state, so that thousands of
// cycles fit in minutes; without it the window's own handler runs unchanged.
class RecordingForm final : public TForm1 {
public:
    using TForm1::TForm1;
    void ReplyAccepted(const p::Reply& reply, const link::FrameBytes& frame) override {
        applied.push_back(reply);
        if (quickNotice) {
            ApplyReply(reply);
            SetWaiting(false);
        } else {
            TForm1::ReplyAccepted(reply, frame);
        }
    }
    void DetailsUnavailable() override {
        ++unavailable;
        TForm1::DetailsUnavailable();
    }
    std::vector<p::Reply> applied;
    int unavailable = 0;
    bool quickNotice = false;
};

// The simulator on `port` serving `home`, logging what it receives to home/<port>.log.
class Sim {
public:
    Sim(const fs::path& home, std::vector<std::string> extra, const std::string& port = "COM1",
        std::uint64_t seed = 7)
        : log_(home / (port + ".log")), seed_(seed), process_(Args(home, extra, port, seed)) {
        ready_ = !process_.WaitUntilReady().empty();
    }
    bool Ready() const { return ready_; }
    SimProcess& Process() { return process_; }

    // Every byte the device received so far, from its log.
    std::vector<std::uint8_t> Received() const {
        std::vector<std::uint8_t> bytes;
        std::ifstream in(log_);
        std::string stamp, hex;
        while (in >> stamp >> hex)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16)));
        return bytes;
    }

    // What a well-behaved device at --speed 0 answered to those bytes, in order: the same
    // model with the same seed, fed the same bytes.
    std::vector<sim::Answer> Answers() const {
        sim::Device device(seed_);
        std::vector<sim::Answer> answers;
        for (std::uint8_t byte : Received()) {
            const sim::Response r = device.Receive(byte);
            if (r.Started)
                answers.push_back(p::Reply{device.FinishExamination()});
            if (r.Reply)
                answers.push_back(*r.Reply);
        }
        return answers;
    }

private:
    static std::vector<std::string> Args(const fs::path& home, std::vector<std::string> extra,
                                         const std::string& port, std::uint64_t seed) {
        std::vector<std::string> args = {"--port", port,
                                         "--dir",  home.string(),
                                         "--log",  (home / (port + ".log")).string(),
                                         "--seed", std::to_string(seed)};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    fs::path log_;
    std::uint64_t seed_;
    SimProcess process_;
    bool ready_ = false;
};

// The longest time the UI thread's event loop went without serving a 10 ms timer: a UI
// thread that blocks shows up here.
class UiWatch {
public:
    UiWatch() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (clock_.isValid())
                longest_ = std::max(longest_, clock_.restart());
            else
                clock_.start();
        });
        timer_.start();
    }
    qint64 LongestGapMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// Closes every modal box the window opens and notes its object name and caption.
class BoxCloser {
public:
    BoxCloser() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (box->property("closedByTest").toBool())
                    return;
                box->setProperty("closedByTest", true);
                names.push_back(box->objectName());
                captions.push_back(box->windowTitle());
                box->done(QMessageBox::Ok);
            }
        });
        timer_.start();
    }
    QStringList names;
    QStringList captions;

private:
    QTimer timer_;
};

// Counts the times a file in a folder is written: closed after writing, or a new file moved
// into its place.
class WriteCounter {
public:
    WriteCounter(const fs::path& folder, std::string name) : name_(std::move(name)) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~WriteCounter() { ::close(fd_); }
    int Count() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (char* at = buffer; at < buffer + n;) {
                auto* e = reinterpret_cast<inotify_event*>(at);
                if (e->len > 0 && name_ == e->name)
                    ++count_;
                at += sizeof(inotify_event) + e->len;
            }
        }
        return count_;
    }

private:
    int fd_ = -1;
    std::string name_;
    int count_ = 0;
};

// Serves events until the condition holds or `limitMs` passes; whether it holds.
template <typename Condition>
bool ServeUntil(Condition condition, int limitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

// Serves events for a while.
inline void Serve(int ms) {
    ServeUntil([] { return false; }, ms);
}

inline int ThreadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// A field of /proc/self/status in KiB (VmRSS, VmSize).
inline long StatusKiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// The results table counted afresh against both summary groups; empty when they agree,
// otherwise what differs. The between-stimuli count is not in the table and is not checked.
inline QString SummaryDisagreement(TForm1& f) {
    int br = 0, nnr = 0, nP = 0, brP = 0, correct = 0, fastest = 1000, slowest = -1;
    long total = 0;
    for (int row = 1; row < f.StringGridWyniki->RowCount(); ++row) {
        const QString text = f.StringGridWyniki->Cells(3, row);
        if (text == QLatin1String("br")) {
            ++br;
        } else if (text == QLatin1String("nnr")) {
            ++nnr;
        } else if (text == QLatin1String("nP")) {
            ++nP;
        } else if (text == QLatin1String("brP")) {
            ++brP;
        } else {
            const int hundredths = qRound(text.toDouble() * 100);
            ++correct;
            total += hundredths;
            fastest = std::min(fastest, hundredths);
            slowest = std::max(slowest, hundredths);
        }
    }
    auto time = [](int hundredths) {
        return QString::fromStdString(p::HundredthsText(static_cast<std::uint8_t>(hundredths)));
    };
    QStringList wrong;
    auto expect = [&](window::TLabel* label, const QString& want) {
        if (label->Caption() != want)
            wrong << label->objectName() + "=" + label->Caption() + " want " + want;
    };
    for (int group = 0; group < 2; ++group) {
        const bool first = group == 0;
        expect(first ? f.LabelPOP : f.LabelPOP2, QString::number(correct));
        expect(first ? f.LabelBrakRN : f.LabelBrakRN2, QString::number(br));
        expect(first ? f.LabelNienalR : f.LabelNienalR2, QString::number(nnr));
        expect(first ? f.LabelNiewlp : f.LabelNiewlp2, QString::number(nP));
        expect(first ? f.LabelBrakRP : f.LabelBrakRP2, QString::number(brP));
        window::TLabel* average = first ? f.LabelSrednia : f.LabelSrednia2;
        if (correct == 0) {
            expect(first ? f.LabelMin : f.LabelMin2, QStringLiteral("---"));
            expect(first ? f.LabelMax : f.LabelMax2, QStringLiteral("---"));
            expect(average, QStringLiteral("---"));
        } else {
            expect(first ? f.LabelMin : f.LabelMin2, time(fastest));
            expect(first ? f.LabelMax : f.LabelMax2, time(slowest));
            const double mean = double(total) / correct;
            if (std::abs(average->Caption().toDouble() * 100 - mean) > 0.51)
                wrong << average->objectName() + "=" + average->Caption() + " want about " +
                             QString::number(mean / 100, 'f', 3);
        }
    }
    return wrong.join(QStringLiteral("; "));
}

inline QAction* PortItem(TForm1& form, const QString& caption) {
    for (QAction* item : form.Item1->actions()) {
        if (item->text() == caption)
            return item;
    }
    return nullptr;
}

inline void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace tarvolin::hardening
