#pragma once
// Stand-ins for the window's side of the link's own interfaces (not for anything of the OS):
// a window that records what the link asks of it, a reply handler that records replies, and
// a "UI thread" that is a queue the test drains on its own thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "link/LinkWindow.h"
#include "link/ReplyHandler.h"

namespace tarvolin::testing {

class RecordingWindow : public link::LinkWindow {
public:
    struct Item {
        std::string caption;
        int tag = 0;
        bool checked = false;
        bool enabled = true;
    };

    void SetActionButtonsEnabled(bool enabled) override {
        buttonsEnabled = enabled;
        calls.push_back(enabled ? "buttons on" : "buttons off");
    }
    void AddPortItem(const std::string& caption, int tag) override {
        items.push_back({caption, tag});
    }
    void SetPortItemChecked(std::size_t position, bool checked) override {
        // A radio item: ticking one unticks the others.
        if (checked) {
            for (Item& item : items)
                item.checked = false;
        }
        items.at(position - 1).checked = checked;
    }
    void SetPortItemEnabled(std::size_t position, bool enabled) override {
        items.at(position - 1).enabled = enabled;
    }
    void ShowPortOpenError(const std::string& caption, const std::string& text) override {
        errorBoxes.emplace_back(caption, text);
        calls.push_back("error box");
    }
    void ShowSettingsWriteError(const std::string& text) override {
        settingsErrors.push_back(text);
    }

    bool buttonsEnabled = true;  // as laid out
    std::vector<std::string> calls;
    std::vector<Item> items;
    std::vector<std::pair<std::string, std::string>> errorBoxes;
    std::vector<std::string> settingsErrors;
};

class RecordingHandler : public link::ReplyHandler {
public:
    void ReplyAccepted(const protocol::Reply& reply, const link::FrameBytes& frame) override {
        replies.push_back(reply);
        frames.push_back(frame);
    }
    void DetailsUnavailable() override { ++unavailable; }

    std::vector<protocol::Reply> replies;
    std::vector<link::FrameBytes> frames;  // the exact bytes handed over with each reply
    int unavailable = 0;
};

// The UI thread's event queue. Readers post from their threads; the test runs the calls.
class UiQueue {
public:
    link::PostToUi Poster() {
        return [this](std::function<void()> call) {
            {
                std::lock_guard lock(mutex_);
                calls_.push_back(std::move(call));
            }
            posted_.notify_all();
        };
    }

    // Runs every queued call; returns how many ran.
    int Drain() {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard lock(mutex_);
            calls.swap(calls_);
        }
        for (auto& call : calls)
            call();
        return static_cast<int>(calls.size());
    }

    // Waits until something is posted (true) or `limit` passes (false).
    bool WaitPosted(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return posted_.wait_for(lock, limit, [this] { return !calls_.empty(); });
    }

    std::size_t Pending() {
        std::lock_guard lock(mutex_);
        return calls_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> calls_;
};

}  // namespace tarvolin::testing
