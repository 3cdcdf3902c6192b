#pragma once
// TSeriall: the one link between the window and the device. It holds the open serial port,
// chooses and remembers the port, writes command bytes and collects reply frames.
// Plain C++: it reaches the window only through LinkWindow and ReplyHandler.
//
// CONTRACT (kept stable for the window; the implementation may add private members).
// House rules for everyone working here: CONTRIBUTING.md at the top of the repository.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/LinkWindow.h"
#include "platform/SerialPort.h"
#include "protocol/Frame.h"

namespace tarvolin::link {

// Where the line stands. A port that vanished (Lost) or that was chosen while absent (Absent)
// is waited for: the link opens it again by itself, with the same line settings, once it is
// back.
enum class LineStatus { NoPort, Open, Lost, Absent };

// Told every change of the line's status and the port it concerns. Called on the UI thread
// from OpenPort and InitPorts, and on the link's own watch thread when the device vanishes or
// comes back, so the receiver posts it on; it must not call back into the link.
using LineListener = std::function<void(LineStatus status, const std::string& port)>;

class TSeriall {
public:
    TSeriall();
    ~TSeriall();  // Shutdown, unless it ran already
    TSeriall(const TSeriall&) = delete;
    TSeriall& operator=(const TSeriall&) = delete;

    // Wiring, done once right after creation. Without a window the link's window effects
    // are skipped. The home folder holds opcje.opt and ports/; it defaults to
    // platform::ProgramHomeFolder() (beside the executable, or the user's config folder for
    // an installed copy), and only tests point it elsewhere.
    void SetWindow(LinkWindow* window);
    void SetHomeFolder(std::filesystem::path folder);
    void SetLineListener(LineListener listener);
    void SetDeviceFolders(platform::DeviceFolders folders);  // tests only

    // UI thread. The end of the link's use: writes opcje.opt (SavePortChoice) and gives the
    // port back. Runs once; no port is opened after it, so nothing is sent. Readers are their
    // owner's to stop.
    void Shutdown();

    bool OpenPort(const std::string& name, bool showError);  // UI thread
    bool SendByte(std::uint8_t byte);                        // UI thread
    bool InitPorts();                                        // UI thread
    void SavePortChoice();                                   // UI thread
    void ResetFrame();                                       // UI thread, no reader running

    // UI thread, no reader running: drops the input that is queued now, appending it to
    // `kept` as long as `kept` holds less than a frame. Returns how many bytes were dropped.
    // StaleInputDiscard (StaleInput.h) is how START uses it.
    std::size_t DropQueuedInput(std::vector<std::uint8_t>& kept);

    // Reader thread: polls until a reply is accepted or a stop is requested. `accepted` gets
    // the reply and the frame's exact bytes (protocol::FrameLength of them from index 0).
    // `accepted` and `unavailable` are called on the reader thread (TReadCom posts them on to
    // the UI).
    void ReadReply(const std::function<void(protocol::Reply, std::vector<std::uint8_t>)>& accepted,
                   const std::function<void()>& unavailable);

    // UI thread. RequestStop also marks every reader started before it, so a reply such a
    // reader hands over afterwards is dropped (see TReadCom).
    void RequestStop();
    void ClearStopRequest();
    bool StopRequested() const;

    bool PortOpen() const;
    LineStatus Line() const;
    std::string LinePort() const;  // the port the line holds or waits for; empty for none
    const std::string& PortName() const;
    const protocol::Frame& Frame() const;  // for tests; only meaningful with no reader running

private:
    friend class TReadCom;  // reads the stop epoch

    static constexpr std::size_t kChunkSize = 2049;

    void ReportOpenOutcome(bool opened, const std::string& name, bool showError);
    void ReportLine(LineStatus status, const std::string& name) const;
    void ForgetWantedPort();  // the line waits for nothing: no port is chosen
    void StartWatch();
    void Watch();  // the watch thread: notices a vanished device and opens it again
    bool WatchTurn();
    std::string FirstSettingsLine(bool& found) const;
    std::filesystem::path SettingsFile() const;

    // Guards portHandle_ and portOpen_ between the UI thread and the reader; never held
    // while anyone sleeps or waits in the OS.
    mutable std::mutex portMutex_;
    platform::PortHandle portHandle_ = platform::kInvalidPort;
    platform::LineSettings portSettings_;
    std::array<std::uint8_t, kChunkSize> chunkBuf_{};  // reader thread only
    std::atomic<bool> stopRequested_{false};
    bool portOpen_ = false;
    bool shutDown_ = false;
    std::string portName_;
    protocol::Frame frame_{};

    // Ends a reader's wait in the OS at once: signalled by a stop request and whenever the
    // port handle is closed or replaced.
    platform::Wakeup wake_;
    // Counts stop requests. Readers compare it with the count at their start, also from
    // calls posted to the UI thread that may run after this link is gone.
    std::shared_ptr<std::atomic<std::uint64_t>> stopEpoch_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);

    // What the line waits for, and how it went (all under portMutex_). `choice_` counts the
    // port choices, so a device found again never replaces a port chosen meanwhile;
    // `lineEpoch_` counts losses, so a reader never glues bytes from before a gap to bytes
    // after it.
    platform::PortIdentity wanted_;
    std::filesystem::path wantedHome_;
    LineStatus line_ = LineStatus::NoPort;
    bool haveSettings_ = false;  // portSettings_ holds the line settings of `wanted_`
    std::uint64_t choice_ = 0;
    std::uint64_t lineEpoch_ = 0;
    platform::DeviceFolders folders_;
    LineListener listener_;
    platform::Wakeup watchWake_;
    std::atomic<bool> watchStop_{false};
    std::thread watcher_;
    // The watch holds a device it is trying outside the lock; an examiner's choice waits for
    // that try to end, or it would find the port locked by this very program.
    bool reopening_ = false;  // under portMutex_
    std::condition_variable reopenDone_;

    LinkWindow* window_ = nullptr;
    std::filesystem::path homeFolder_;
    std::vector<std::string> itemCaptions_;  // the port items, in menu order
};

}  // namespace tarvolin::link
