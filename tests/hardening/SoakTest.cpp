// The soak: thousands of request/reply cycles through the real window and link against the
// real simulator, most of them at the link+window level (the routines the actions use,
// without their fixed pauses) and some through the action handlers themselves, pauses and
// all. Every reply the window applies is compared with what the device sent; replies that
// a cancel or NOWY made stale must be dropped, all others applied exactly once, in order.
// At the end the threads and memory are back within a small margin of where they were.
// TARVOLIN_SOAK_CYCLES sets the number of cycles (default 2000).

#include <QRadioButton>

#include <set>
#include <thread>

#include "tests/hardening/Harness.h"
#include "tests/window/WindowTestMain.h"

namespace tarvolin::hardening {
namespace {

constexpr qint64 kLongestUiGapMs = 500;
// Growth allowed between the warm-up and the end. A leaked reader would keep its thread
// stack mapped (8 MiB of address space each) and its buffers resident. What does grow is
// Qt's pixmap cache of styled controls (capped at 10 MiB), this test's own record of the
// replies, and the sanitizer's quarantine (8 MiB in ctest).
constexpr long kResidentMarginKiB = 24 * 1024;
constexpr long kAddressSpaceMarginKiB = 64 * 1024;

// What one phase expects: one answer per request that has one, and which of those were
// made stale by the examiner before the window saw them.
struct Phase {
    Sim* sim = nullptr;
    std::size_t firstApplied = 0;  // index into the window's record where this phase starts
    std::size_t requests = 0;
    std::set<std::size_t> dropped;
};

}  // namespace

class SoakTest : public QObject {
    Q_OBJECT

    // Members, so that a failed check leaves through cleanup(): the window goes before the
    // folder it saves its settings in.
    std::unique_ptr<TempDir> home_;
    std::unique_ptr<RecordingForm> form_;
    Phase* phase_ = nullptr;
    std::size_t expectedApplied_ = 0;
    bool summaryOfLastStartShown_ = false;

    RecordingForm& F() { return *form_; }

    static void Select(QGroupBox* group, int tag) {
        for (QRadioButton* radio : group->findChildren<QRadioButton*>()) {
            if (radio->property("Tag").toInt() == tag)
                radio->setChecked(true);
        }
    }

    // What an action does before its reader starts, without the pauses.
    void Request(std::initializer_list<std::uint8_t> bytes) {
        F().StopReader();
        F().SetWaiting(true);
        F().Seriall->ResetFrame();
        for (std::uint8_t b : bytes)
            F().Seriall->SendByte(b);
        F().StartReader();
    }

    // The reply to the request just made is applied, once.
    bool Applied(p::ReplyKind kind) {
        ++phase_->requests;
        ++expectedApplied_;
        if (!ServeUntil([&] { return F().applied.size() >= expectedApplied_; }, 20000)) {
            qWarning("no reply to request %zu", phase_->requests);
            return false;
        }
        if (F().applied.size() != expectedApplied_ || p::KindOf(F().applied.back()) != kind) {
            qWarning("request %zu: %zu replies applied, %zu expected", phase_->requests,
                     F().applied.size(), expectedApplied_);
            return false;
        }
        return true;
    }

    // The reply to the request just made reaches the window only after the examiner gave
    // up on it: the reader has taken it, the window has not yet served its hand-over.
    bool Stale(void (TForm1::*giveUp)()) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!F().Reader || !F().Reader->Finished()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        phase_->dropped.insert(phase_->requests++);
        (F().*giveUp)();
        Serve(2);
        return F().applied.size() == expectedApplied_;
    }

    // The cycle i; false on a fault.
    bool Cycle(int i) {
        const int program = 1 + (i / 10) % 9;
        const int layout = 1 + (i / 10 * 7) % 9;
        switch (i % 10) {
            case 0:  // new parameters, through the handler
                Select(F().GroupBoxProgram, program);
                Select(F().GroupBoxUklad, layout);
                F().ButtonPrzeslijClick();
                F().NOWYClick();
                return true;
            case 1:
            case 6: {  // an examination, through the handlers; now and then the full alert
                F().quickNotice = i % 250 != 1;
                F().NOWYClick();
                F().ButtonStartClick();
                const bool ok = Applied(p::ReplyKind::Summary);
                F().quickNotice = true;
                summaryOfLastStartShown_ = true;
                return ok;
            }
            case 2:
            case 7: {  // detailed results, the first time through the handler
                if (i == 2) {
                    F().BtnWYNClick();
                } else {
                    Request({p::kResultsDetailsRequestByte});
                    F().DetailsRequested = true;
                }
                if (!Applied(p::ReplyKind::ResultDetails))
                    return false;
                if (summaryOfLastStartShown_) {
                    const QString wrong = SummaryDisagreement(F());
                    if (!wrong.isEmpty()) {
                        qWarning("cycle %d: %s", i, qPrintable(wrong));
                        return false;
                    }
                }
                return true;
            }
            case 3:  // a second press of BtnWYN only brings the results forward
                F().BtnWYNClick();
                F().BtnSTERClick();
                Serve(2);
                return F().applied.size() == expectedApplied_;
            case 4:  // program details
                if (i == 4)
                    F().Button2Click();
                else
                    Request({p::kNeutralByte, *p::ProgramDetailsRequestByte(program)});
                return Applied(p::ReplyKind::ProgramDetails);
            case 5:  // layout details
                if (i == 5)
                    F().Button3Click();
                else
                    Request({p::kNeutralByte, *p::LayoutDetailsRequestByte(layout)});
                return Applied(p::ReplyKind::LayoutDetails);
            default:  // START, given up once the reply is on its way: by cancel, then by NOWY
                F().NOWYClick();
                F().ButtonStartClick();
                summaryOfLastStartShown_ = false;
                return Stale(i % 10 == 8 ? &TForm1::BitBtnAnulujOczekiwanieClick
                                         : &TForm1::NOWYClick);
        }
    }

    // The phase's applied replies are exactly the device's answers, the stale ones left out.
    void CheckPhase(const Phase& phase, std::size_t endApplied) {
        const std::vector<sim::Answer> answers = phase.sim->Answers();
        QCOMPARE(answers.size(), phase.requests);
        std::size_t at = phase.firstApplied;
        for (std::size_t k = 0; k < answers.size(); ++k) {
            if (phase.dropped.count(k))
                continue;
            const auto* sent = std::get_if<p::Reply>(&answers[k]);
            QVERIFY2(sent, "the device said \"no results\"");
            QVERIFY(at < endApplied);
            QVERIFY2(F().applied[at] == *sent, qPrintable(QString("answer %1").arg(k)));
            ++at;
        }
        QCOMPARE(at, endApplied);
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void cleanup() {
        form_.reset();
        home_.reset();
    }

    void requestReplyCycles() {
        const int cycles = qEnvironmentVariableIntValue("TARVOLIN_SOAK_CYCLES") > 0
                               ? qEnvironmentVariableIntValue("TARVOLIN_SOAK_CYCLES")
                               : 2000;
        const int wireFrom = cycles - std::min(200, cycles / 10);  // the last tenth paced
        const int warmUp = std::min(100, cycles / 10);
        home_ = std::make_unique<TempDir>();
        const TempDir& home = *home_;
        Sim fast(home.Path(), {"--speed", "0"}, "COM1", 11);
        Sim wire(home.Path(), {"--speed", "0", "--wire"}, "COM2", 12);
        QVERIFY(fast.Ready() && wire.Ready());
        WriteFile(home.Path() / "opcje.opt", "COM1\r\n");
        form_ = std::make_unique<RecordingForm>(home.Path());
        F().show();
        F().quickNotice = true;
        QVERIFY(F().Seriall->PortOpen());

        Phase first{&fast, 0, 0, {}};
        Phase second{&wire, 0, 0, {}};
        phase_ = &first;
        UiWatch watch;
        BoxCloser boxes;
        int threads = 0;
        long resident = 0, addressSpace = 0;
        for (int i = 0; i < cycles; ++i) {
            if (i == wireFrom) {
                F().BitBtnAnulujOczekiwanieClick();
                PortItem(F(), QStringLiteral("COM2"))->trigger();
                QVERIFY(F().Seriall->PortOpen());
                second.firstApplied = F().applied.size();
                phase_ = &second;
                summaryOfLastStartShown_ = false;
            }
            QVERIFY2(Cycle(i), qPrintable(QString("cycle %1").arg(i)));
            if (i > 0 && i % 500 == 0)
                qInfo("cycle %d: threads %d, resident %ld KiB", i, ThreadCount(),
                      StatusKiB("VmRSS"));
            if (i == warmUp) {
                QVERIFY(ServeUntil([&] { return F().Reader->Finished(); }));
                Serve(50);
                threads = ThreadCount();
                resident = StatusKiB("VmRSS");
                addressSpace = StatusKiB("VmSize");
            }
        }
        QVERIFY(ServeUntil([&] { return !F().Reader || F().Reader->Finished(); }));
        Serve(100);
        const std::size_t applied = F().applied.size();
        CheckPhase(first, second.firstApplied);
        CheckPhase(second, applied);
        QVERIFY(boxes.names.isEmpty());
        QVERIFY2(watch.LongestGapMs() < kLongestUiGapMs,
                 qPrintable(QString::number(watch.LongestGapMs()) + " ms"));

        const int threadsAfter = ThreadCount();
        const long residentAfter = StatusKiB("VmRSS");
        const long addressSpaceAfter = StatusKiB("VmSize");
        qInfo(
            "%d cycles, %zu replies applied, %zu dropped as stale; threads %d -> %d, "
            "resident %ld -> %ld KiB, address space %ld -> %ld KiB, longest UI gap %lld ms",
            cycles, applied, first.dropped.size() + second.dropped.size(), threads, threadsAfter,
            resident, residentAfter, addressSpace, addressSpaceAfter, watch.LongestGapMs());
        QVERIFY(threadsAfter <= threads);
        QVERIFY(residentAfter - resident < kResidentMarginKiB);
        QVERIFY(addressSpaceAfter - addressSpace < kAddressSpaceMarginKiB);

        WriteCounter writes(home.Path(), "opcje.opt");
        form_.reset();
        QCOMPARE(writes.Count(), 1);
        QCOMPARE(ReadFile(home.Path() / "opcje.opt"), std::string("COM2\r\n"));
    }
};

}  // namespace tarvolin::hardening

TARVOLIN_WINDOW_TEST_MAIN(tarvolin::hardening::SoakTest)
#include "SoakTest.moc"
