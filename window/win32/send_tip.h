#pragma once

#include "window/win32/handles.h"

#include <windows.h>

#include <functional>
#include <string>

namespace subnetchat::win32 {

// The Send button's tooltip, in the standard tooltip control, which screen readers read
// as the button's help text. Its text is asked for each time the tip is about to show,
// so that what it says is looked at again first.
class SendTip {
public:
    // Over button, in owner; text() is called for every showing, and read right to left
    // when asked. Throws when Windows cannot make the control.
    SendTip(HWND owner, HWND button, bool rightToLeft, std::function<std::wstring()> text);
    SendTip(const SendTip&) = delete;
    SendTip& operator=(const SendTip&) = delete;

    [[nodiscard]] HWND Handle() const { return tip_.get(); }
    // For the owner's WM_NOTIFY; true when it was the tip asking for its text.
    bool OnNotify(LPARAM lParam);

private:
    HWND button_;
    WindowHandle tip_;
    std::function<std::wstring()> text_;
    std::wstring shown_; // what the tip reads while it shows
};

} // namespace subnetchat::win32
