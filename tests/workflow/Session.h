#pragma once
// One examination session end to end: the real simulator on a pseudo-terminal in a private
// folder, and the real window whose home folder is that same folder, so it opens the
// simulator's COM1 at start. The simulator's log says which bytes reached the device; a model
// of the device with the simulator's seed, fed the same bytes, says what the device answered.

#include <QEvent>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Frame.h"
#include "protocol/ResultTexts.h"
#include "tests/sim/SimProcess.h"
#include "tools/sim/Device.h"
#include "window/Controls.h"
#include "window/UnitForm.h"

namespace tarvolin::workflow::test {

using window::TForm1;
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint64_t kSeed = 7;
// Far longer than anything should take; only a fault ever reaches it.
inline constexpr int kPatienceMs = 15000;

// The window, with a note of every reply it accepted, in order.
class ObservedForm : public TForm1 {
public:
    using TForm1::TForm1;
    std::vector<protocol::ReplyKind> accepted;

    void ReplyAccepted(const protocol::Reply& reply, const link::FrameBytes& frame) override {
        accepted.push_back(protocol::KindOf(reply));
        TForm1::ReplyAccepted(reply, frame);
    }
};

// Counts what the examiner sees of a widget: the window's yellow flashes, or a label's
// blinking.
class Watcher : public QObject {
public:
    explicit Watcher(QWidget* watched) : watched_(watched) { watched->installEventFilter(this); }
    int flashes = 0;  // the background turned yellow
    int shows = 0;
    int hides = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == watched_) {
            if (event->type() == QEvent::PaletteChange &&
                watched_->palette().color(QPalette::Window) == QColor(255, 255, 0))
                ++flashes;
            if (event->type() == QEvent::Show)
                ++shows;
            if (event->type() == QEvent::Hide)
                ++hides;
        }
        return false;
    }

private:
    QWidget* watched_;
};

struct Received {
    double seconds;  // since the simulator started
    std::uint8_t byte;
};

class Session {
public:
    // `speed` 0 answers at once; a program of 40 s lasts 40 / speed seconds otherwise.
    // `wire`: the device sends at 9600 baud, about a millisecond a byte. `database`: where the
    // window keeps examinations (none: nothing is kept).
    // `extra`: more of the simulator's options.
    explicit Session(double speed = 0, const std::string& fault = {}, bool wire = false,
                     std::optional<QString> database = std::nullopt,
                     std::vector<std::string> extra = {})
        : sim_(Arguments(speed, fault, wire, std::move(extra))) {
        ready_ = sim_.WaitUntilReady();
        std::ofstream(dir_.Path() / "opcje.opt", std::ios::binary) << "COM1\r\n";
        form_ = std::make_unique<ObservedForm>(dir_.Path(), std::move(database));
        form_->show();
        QCoreApplication::processEvents();
        flashes_ = std::make_unique<Watcher>(form_.get());
    }
    ~Session() {
        flashes_.reset();
        form_.reset();  // stops a reader still polling
        sim_.Stop();
    }

    bool Ready() const { return !ready_.empty() && form_->Seriall->PortOpen(); }
    ObservedForm& Form() { return *form_; }
    sim::testing::SimProcess& Sim() { return sim_; }
    int Flashes() const { return flashes_->flashes; }
    const std::filesystem::path& Folder() const { return dir_.Path(); }

    std::vector<Received> Log() const {
        std::vector<Received> log;
        std::ifstream in(dir_.Path() / "received.log");
        double seconds = 0;
        std::string hex;
        while (in >> seconds >> hex)
            log.push_back({seconds, static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16))});
        return log;
    }
    Bytes Sent() const {
        Bytes bytes;
        for (const Received& r : Log())
            bytes.push_back(r.byte);
        return bytes;
    }
    // The bytes after the first `from`, once at least `count` of them have arrived.
    Bytes SentAfter(std::size_t from, std::size_t count) const {
        (void)QTest::qWaitFor([&] { return Sent().size() >= from + count; }, kPatienceMs);
        const Bytes all = Sent();
        return from < all.size() ? Bytes(all.begin() + static_cast<long>(from), all.end())
                                 : Bytes{};
    }

    // What the device answered to everything it has received so far, in order. Each
    // examination is taken to run to its end. `otherKind`: the device that answers the wrong
    // kind of reply.
    std::vector<protocol::Reply> Answers(bool otherKind = false) const {
        sim::Device model(kSeed);
        std::vector<protocol::Reply> answers;
        auto answer = [&](const protocol::Reply& reply) {
            answers.push_back(otherKind ? model.ReplyOtherThan(protocol::KindOf(reply)) : reply);
        };
        for (std::uint8_t byte : Sent()) {
            const sim::Response r = model.Receive(byte);
            if (r.Started)
                answer(model.FinishExamination());
            if (r.Reply) {
                if (const auto* reply = std::get_if<protocol::Reply>(&*r.Reply))
                    answer(*reply);
            }
        }
        return answers;
    }
    template <typename Record>
    Record LastAnswer(bool otherKind = false) const {
        const std::vector<protocol::Reply> answers = Answers(otherKind);
        for (auto it = answers.rbegin(); it != answers.rend(); ++it) {
            if (const auto* record = std::get_if<Record>(&*it))
                return *record;
        }
        return {};
    }

    // A click where the examiner would click (the centre unless `at` says otherwise): the
    // control must be visible and in front.
    void Press(QWidget* control, QPoint at = {-1, -1}) {
        const QPoint inside = at.x() < 0 ? control->rect().center() : at;
        QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, {},
                          control->mapTo(form_.get(), inside));
    }

private:
    std::vector<std::string> Arguments(double speed, const std::string& fault, bool wire,
                                       std::vector<std::string> extra) const {
        std::vector<std::string> args = {"--port",  "COM1",
                                         "--dir",   dir_.Path().string(),
                                         "--speed", std::to_string(speed),
                                         "--seed",  std::to_string(kSeed),
                                         "--log",   (dir_.Path() / "received.log").string()};
        if (!fault.empty())
            args.insert(args.end(), {"--fault", fault});
        if (wire)
            args.push_back("--wire");
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    sim::testing::TempDir dir_;
    sim::testing::SimProcess sim_;
    std::string ready_;
    std::unique_ptr<ObservedForm> form_;
    std::unique_ptr<Watcher> flashes_;
};

}  // namespace tarvolin::workflow::test
