#pragma once
// TSeriall: the one link between the window and the device. It holds the open serial port,
// chooses and remembers the port, writes command bytes and collects reply frames.
// Plain C++: it reaches the window only through LinkWindow and ReplyHandler.
//
// CONTRACT (kept stable for the window; the implementation may add private members).
// House rules for everyone working here: CONTRIBUTING.md at the top of the repository.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/LinkWindow.h"
#include "platform/SerialPort.h"
#include "protocol/Frame.h"

namespace tarvolin::link {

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
    const std::string& PortName() const;
    const protocol::Frame& Frame() const;  // for tests; only meaningful with no reader running

private:
    friend class TReadCom;  // reads the stop epoch

    static constexpr std::size_t kChunkSize = 2049;

    void ReportOpenOutcome(bool opened, const std::string& name, bool showError);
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

    LinkWindow* window_ = nullptr;
    std::filesystem::path homeFolder_;
    std::vector<std::string> itemCaptions_;  // the port items, in menu order
};

}  // namespace tarvolin::link
