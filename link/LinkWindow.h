#pragma once
// What the device link does to the window. The window implements this; the link never
// sees a widget. Every call comes on the UI thread, in the order the link's steps make them.

#include <cstddef>
#include <string>

namespace tarvolin::link {

class LinkWindow {
public:
    // ButtonPrzeslij, ButtonStart and NOWY together: enabled after a port open succeeds,
    // disabled after one fails.
    virtual void SetActionButtonsEnabled(bool enabled) = 0;

    // Port items under " Port COM", in the order the ports are listed. Positions are 1-based.
    virtual void AddPortItem(const std::string& caption, int tag) = 0;
    virtual void SetPortItemChecked(std::size_t position, bool checked) = 0;
    virtual void SetPortItemEnabled(std::size_t position, bool enabled) = 0;

    // A modal box with one OK button.
    virtual void ShowPortOpenError(const std::string& caption, const std::string& text) = 0;
    // The platform's standard error box, e.g. when opcje.opt cannot be written at exit.
    virtual void ShowSettingsWriteError(const std::string& text) = 0;

protected:
    ~LinkWindow() = default;
};

}  // namespace tarvolin::link
