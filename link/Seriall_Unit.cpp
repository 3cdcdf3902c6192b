#include "link/Seriall_Unit.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <variant>

#include "platform/HomeFolder.h"
#include "platform/SettingsFile.h"

namespace tarvolin::link {
namespace {

using namespace std::chrono_literals;

// A settings file of any size is read only this far: a port name is 4 to 6 characters.
constexpr std::size_t kSettingsReadLimit = 256;
// How often the watch thread looks at an open line, and tries a vanished port again. A
// hang-up or a reader's failed wait is noticed at once; this bounds the rest.
constexpr auto kWatchTurn = 200ms;
constexpr auto kRetryTurn = 250ms;
// A wait in the OS is cut short by every event the reader cares about; this only bounds it.
constexpr auto kInputWaitLimit = 500ms;
constexpr auto kPauseAfterChunk = 2ms;

const char kOpenErrorCaption[] = "Błąd otawric portu COM";

std::string OpenErrorText(const std::string& name) {
    return "Błąd otwarcia portu: " + name + "\n\r" +
           "Port może być nieprawidłowo zainstalowany lub" + "\n\r" +
           "jest on używany w innym procesie";
}

// The menu position a port name stands for: its fourth character as a digit, 0 for none.
int DigitAt3(const std::string& name) {
    if (name.size() < 4 || name[3] < '0' || name[3] > '9')
        return 0;
    return name[3] - '0';
}

}  // namespace

TSeriall::TSeriall() : homeFolder_(platform::ProgramHomeFolder()) {}

TSeriall::~TSeriall() {
    Shutdown();
}

void TSeriall::Shutdown() {
    if (shutDown_)
        return;
    shutDown_ = true;
    watchStop_.store(true);
    watchWake_.Signal();
    if (watcher_.joinable())
        watcher_.join();
    try {
        SavePortChoice();
    } catch (...) {
    }
    // The program would leave the handle to its own end; a link's owner may live on (tests,
    // a second link, a window that closes before it is destroyed), so the port is given back
    // here.
    std::lock_guard lock(portMutex_);
    platform::CloseSerialPort(portHandle_);
    portHandle_ = platform::kInvalidPort;
    portOpen_ = false;
    // A reader its owner has not stopped yet looks again and finds no port.
    wake_.Signal();
}

void TSeriall::SetWindow(LinkWindow* window) {
    window_ = window;
}

void TSeriall::SetHomeFolder(std::filesystem::path folder) {
    homeFolder_ = std::move(folder);
}

void TSeriall::SetLineListener(LineListener listener) {
    listener_ = std::move(listener);
}

void TSeriall::SetDeviceFolders(platform::DeviceFolders folders) {
    std::lock_guard lock(portMutex_);
    folders_ = std::move(folders);
}

bool TSeriall::OpenPort(const std::string& name, bool showError) {
    // After Shutdown the link never holds a port again.
    if (shutDown_)
        return false;
    bool opened = false;
    LineStatus status = LineStatus::NoPort;
    {
        std::unique_lock lock(portMutex_);
        reopenDone_.wait(lock, [this] { return !reopening_; });
        ++choice_;
        ++lineEpoch_;
        haveSettings_ = false;
        wanted_ = {};
        try {
            if (portOpen_) {
                platform::CloseSerialPort(portHandle_);
                portHandle_ = platform::kInvalidPort;
                portOpen_ = false;
            }
            // Only a valid COM name reaches the OS: the name may come from the settings file.
            portHandle_ = platform::IsValidPortName(name)
                              ? platform::OpenSerialPort(homeFolder_, name, folders_, wanted_)
                              : platform::kInvalidPort;
            wantedHome_ = homeFolder_;
            portOpen_ = portHandle_ != platform::kInvalidPort;
            portName_ = name;
            if (portOpen_) {
                // The outcomes do not count: a device that opens is an open port.
                platform::ReadLineSettings(portHandle_, portSettings_);
                platform::SetLineFormat(portSettings_);
                platform::WriteLineSettings(portHandle_, portSettings_);
                haveSettings_ = true;
                opened = true;
            }
        } catch (...) {
            opened = false;
        }
        if (!opened) {
            platform::CloseSerialPort(portHandle_);
            portHandle_ = platform::kInvalidPort;
            portOpen_ = false;
        }
        // A valid name that does not open now is waited for: the device may be plugged in.
        status = opened                 ? LineStatus::Open
                 : wanted_.name.empty() ? LineStatus::NoPort
                                        : LineStatus::Absent;
        line_ = status;
        // A reader waiting on the old handle must look again.
        wake_.Signal();
    }
    StartWatch();
    ReportLine(status, name);
    // Outside the lock: the box runs a modal loop that may serve a reader's posted calls.
    ReportOpenOutcome(opened, name, showError);
    return opened;
}

void TSeriall::ReportLine(LineStatus status, const std::string& name) const {
    if (listener_)
        listener_(status, name);
}

void TSeriall::ForgetWantedPort() {
    {
        std::lock_guard lock(portMutex_);
        if (portOpen_)
            return;
        ++choice_;
        wanted_ = {};
        haveSettings_ = false;
        line_ = LineStatus::NoPort;
    }
    ReportLine(LineStatus::NoPort, {});
}

void TSeriall::StartWatch() {
    if (watcher_.joinable() || shutDown_)
        return;
    try {
        watcher_ = std::thread(&TSeriall::Watch, this);
    } catch (...) {
        // Without a thread the line is not watched: a vanished device needs a new choice.
    }
}

void TSeriall::Watch() {
    try {
        while (WatchTurn()) {
        }
    } catch (...) {
        // A failed turn ends the watch; the port already open keeps working.
    }
}

bool TSeriall::WatchTurn() {
    bool lost = false;
    bool retry = false;
    platform::PortIdentity identity;
    std::filesystem::path home;
    platform::DeviceFolders folders;
    std::uint64_t choice = 0;
    {
        std::lock_guard lock(portMutex_);
        if (watchStop_.load())
            return false;
        // Cleared under the lock: a signal from here on ends the next wait at once.
        watchWake_.Clear();
        if (portOpen_ && platform::LineLost(portHandle_)) {
            platform::CloseSerialPort(portHandle_);
            portHandle_ = platform::kInvalidPort;
            portOpen_ = false;
            ++lineEpoch_;
            line_ = LineStatus::Lost;
            lost = true;
            wake_.Signal();
        }
        if (!portOpen_ && (line_ == LineStatus::Lost || line_ == LineStatus::Absent)) {
            retry = true;
            identity = wanted_;
            home = wantedHome_;
            folders = folders_;
            choice = choice_;
            reopening_ = true;
        }
    }
    if (lost)
        ReportLine(LineStatus::Lost, identity.name);

    bool back = false;
    if (retry) {
        // Ends the try on every way out, a throw included: a choice must never wait for good.
        struct TryEnds {
            TSeriall& link;
            ~TryEnds() {
                {
                    std::lock_guard lock(link.portMutex_);
                    link.reopening_ = false;
                }
                link.reopenDone_.notify_all();
            }
        } tryEnds{*this};
        // Outside the lock: numbering the machine's devices takes a moment, and a write from
        // the UI thread must not wait for it.
        platform::PortHandle found = platform::ReopenSerialPort(home, identity, folders);
        // Some drivers (Wine's among them) open a name whose device is still gone.
        if (found != platform::kInvalidPort && platform::LineLost(found)) {
            platform::CloseSerialPort(found);
            found = platform::kInvalidPort;
        }
        if (found != platform::kInvalidPort) {
            std::lock_guard lock(portMutex_);
            if (!watchStop_.load() && choice == choice_ && !portOpen_) {
                // The settings the line had before the gap; a port first seen now gets them
                // as an opened port does.
                if (!haveSettings_) {
                    platform::ReadLineSettings(found, portSettings_);
                    platform::SetLineFormat(portSettings_);
                    haveSettings_ = true;
                }
                platform::WriteLineSettings(found, portSettings_);
                portHandle_ = found;
                portOpen_ = true;
                line_ = LineStatus::Open;
                back = true;
                wake_.Signal();
            }
        }
        if (found != platform::kInvalidPort && !back)
            platform::CloseSerialPort(found);
    }
    if (back)
        ReportLine(LineStatus::Open, identity.name);
    platform::WaitForWakeup(watchWake_, retry && !back ? kRetryTurn : kWatchTurn);
    return !watchStop_.load();
}

void TSeriall::ReportOpenOutcome(bool opened, const std::string& name, bool showError) {
    if (window_ == nullptr)
        return;
    if (!opened && showError)
        window_->ShowPortOpenError(kOpenErrorCaption, OpenErrorText(name));
    window_->SetActionButtonsEnabled(opened);
}

bool TSeriall::SendByte(std::uint8_t byte) {
    try {
        std::lock_guard lock(portMutex_);
        platform::WriteOneByte(portHandle_, byte);
        return true;
    } catch (...) {
        return false;
    }
}

bool TSeriall::InitPorts() {
    bool found = false;
    for (const std::string& listed : platform::ListPortNames(homeFolder_)) {
        if (listed.compare(0, 3, "COM") != 0)
            continue;
        // A COM name without a digit in fourth place has no menu position: no item.
        if (listed.size() < 4 || listed[3] < '0' || listed[3] > '9')
            continue;
        const int tag = DigitAt3(listed);
        const std::string caption = listed.substr(0, 4);
        if (portName_.empty())
            portName_ = caption;
        itemCaptions_.push_back(caption);
        if (window_ != nullptr)
            window_->AddPortItem(caption, tag);
        found = true;
    }

    bool haveSaved = false;
    const std::string saved = FirstSettingsLine(haveSaved);
    if (!haveSaved)
        return found;

    for (std::size_t k = 1; k <= itemCaptions_.size(); ++k) {
        if (itemCaptions_[k - 1] != "COM" + std::to_string(k))
            continue;
        portName_ = itemCaptions_[k - 1];
        if (!OpenPort(portName_, false) && window_ != nullptr)
            window_->SetPortItemEnabled(k, false);
    }

    const bool restored = OpenPort(saved, false);
    // A saved port that is not there at start is forgotten, not waited for: the examiner
    // chooses one.
    if (!restored)
        ForgetWantedPort();
    const int position = DigitAt3(saved);
    if (position >= 1 && static_cast<std::size_t>(position) <= itemCaptions_.size()) {
        const auto n = static_cast<std::size_t>(position);
        if (restored) {
            if (window_ != nullptr)
                window_->SetPortItemChecked(n, true);
        } else {
            if (window_ != nullptr) {
                window_->SetPortItemChecked(n, false);
                window_->SetPortItemEnabled(n, false);
            }
            portName_.clear();
        }
    }
    return found;
}

std::filesystem::path TSeriall::SettingsFile() const {
    return homeFolder_ / "opcje.opt";
}

// The first line as a list of lines would give it (ended by CR, LF or the file's end);
// `found` is false for a missing, unreadable or empty file, and for anything that is not a
// regular file (a FIFO or a device there must not hold up the start).
std::string TSeriall::FirstSettingsLine(bool& found) const {
    found = false;
    const std::optional<std::string> head =
        platform::ReadRegularFile(SettingsFile(), kSettingsReadLimit);
    if (!head || head->empty())
        return {};
    found = true;
    return head->substr(0, head->find_first_of("\r\n"));
}

void TSeriall::SavePortChoice() {
    const std::filesystem::path path = SettingsFile();
    std::string error;
    if (!platform::ReplaceWholeFile(path, portName_ + "\r\n", error) && window_ != nullptr)
        window_->ShowSettingsWriteError("Cannot create file \"" + path.string() + "\". " + error);
}

void TSeriall::ResetFrame() {
    protocol::ResetFrame(frame_);
}

std::size_t TSeriall::DropQueuedInput(std::vector<std::uint8_t>& kept) {
    std::array<std::uint8_t, protocol::kFrameSize> head;
    const std::size_t room = kept.size() < head.size() ? head.size() - kept.size() : 0;
    std::size_t dropped = 0;
    {
        std::lock_guard lock(portMutex_);
        dropped = platform::DiscardQueuedInput(portHandle_, head.data(), room);
    }
    kept.insert(kept.end(), head.begin(),
                head.begin() + static_cast<long>(std::min(dropped, room)));
    return dropped;
}

void TSeriall::ReadReply(
    const std::function<void(protocol::Reply, std::vector<std::uint8_t>)>& accepted,
    const std::function<void()>& unavailable) {
    try {
        chunkBuf_.fill(0);
        std::size_t position = 0;
        std::uint64_t seenEpoch = 0;
        {
            std::lock_guard lock(portMutex_);
            seenEpoch = lineEpoch_;
        }
        int idleTurnsAfterInput = 0;  // the OS said "readable" but there was nothing to read
        for (;;) {
            platform::PortHandle port;
            std::size_t got = 0;
            {
                std::lock_guard lock(portMutex_);
                // Cleared before the stop test below, so a stop or a port change after this
                // point leaves the wakeup signalled and the wait ends at once.
                wake_.Clear();
                // What came before a gap is no part of what comes after it.
                if (lineEpoch_ != seenEpoch) {
                    seenEpoch = lineEpoch_;
                    protocol::ResetFrame(frame_);
                    position = 0;
                }
                port = portHandle_;
                const std::size_t queued = platform::QueuedInputBytes(port);
                if (queued > 0)
                    got = platform::ReadQueuedBytes(port, chunkBuf_.data(),
                                                    std::min(queued, kChunkSize));
            }
            if (got > 0) {
                // Bytes beyond the frame's end are dropped: no reply needs them.
                const std::size_t room = frame_.size() - position;
                const std::size_t kept = std::min(got, room);
                std::copy_n(chunkBuf_.begin(), kept, frame_.begin() + position);
                position += kept;
                chunkBuf_.fill(0);
                std::this_thread::sleep_for(kPauseAfterChunk);
            }

            auto outcome = protocol::AcceptFrame(frame_);
            if (auto* reply = std::get_if<protocol::Reply>(&outcome)) {
                protocol::Reply taken = std::move(*reply);
                const std::size_t length = protocol::FrameLength(protocol::KindOf(taken));
                std::vector<std::uint8_t> bytes(frame_.begin(),
                                                frame_.begin() + static_cast<long>(length));
                // Consumed here: no later reader can accept these bytes again.
                protocol::ResetFrame(frame_);
                accepted(std::move(taken), std::move(bytes));
                return;
            }
            if (std::holds_alternative<protocol::DetailsUnavailable>(outcome))
                unavailable();

            if (stopRequested_.load())
                return;
            if (got > 0) {
                idleTurnsAfterInput = 0;
                continue;
            }
            // The queue was empty: sleep in the OS until bytes come, a stop or a port change.
            switch (platform::WaitForInput(port, wake_, kInputWaitLimit)) {
                case platform::WaitResult::LineDown:
                    // The watch thread closes the line and opens it again once the device is
                    // back; either wakes this wait.
                    watchWake_.Signal();
                    platform::WaitForWakeup(wake_, kInputWaitLimit);
                    break;
                case platform::WaitResult::Input:
                    // A line that keeps saying "readable" with nothing to read must not spin.
                    if (++idleTurnsAfterInput > 3)
                        platform::WaitForWakeup(wake_, kPauseAfterChunk);
                    break;
                default:
                    idleTurnsAfterInput = 0;
                    break;
            }
        }
    } catch (...) {
        try {
            std::lock_guard lock(portMutex_);
            platform::QueuedInputBytes(portHandle_);
        } catch (...) {
        }
    }
}

void TSeriall::RequestStop() {
    stopRequested_.store(true);
    stopEpoch_->fetch_add(1);
    wake_.Signal();
}

void TSeriall::ClearStopRequest() {
    stopRequested_.store(false);
}

bool TSeriall::StopRequested() const {
    return stopRequested_.load();
}

bool TSeriall::PortOpen() const {
    std::lock_guard lock(portMutex_);
    return portOpen_;
}

LineStatus TSeriall::Line() const {
    std::lock_guard lock(portMutex_);
    return line_;
}

std::string TSeriall::LinePort() const {
    std::lock_guard lock(portMutex_);
    return wanted_.name;
}

const std::string& TSeriall::PortName() const {
    return portName_;
}

const protocol::Frame& TSeriall::Frame() const {
    return frame_;
}

}  // namespace tarvolin::link
