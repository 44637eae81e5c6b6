#pragma once

#include "window/win32/handles.h"

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace subnetchat::win32 {

// The Send button's tooltip, in the standard tooltip control, which screen readers read
// as the button's help text.
class SendTip {
public:
    // Over button, in owner, saying text, read right to left when asked. Throws when
    // Windows cannot make the control.
    SendTip(HWND owner, HWND button, bool rightToLeft, const std::wstring& text);
    SendTip(const SendTip&) = delete;
    SendTip& operator=(const SendTip&) = delete;

    [[nodiscard]] HWND Handle() const { return tip_.get(); }
    // The tip says this from now on, even while it shows; screen readers are told.
    void SetText(const std::wstring& text);

private:
    [[nodiscard]] TTTOOLINFOW Tool(const std::wstring& text) const;

    HWND owner_;
    HWND button_;
    UINT flags_;
    WindowHandle tip_;
};

} // namespace subnetchat::win32
