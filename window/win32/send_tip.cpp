/*
 * Creates a standard tooltip for one button and rewords it on demand. Adding and updating both go
 * through Tool, so the control sees the same owner and button pair each time and finds the tool it
 * already has.
 */
#include "window/win32/send_tip.h"

#include "window/win32/controls.h"

#include <commctrl.h>

namespace subnetchat::win32 {

// TTF_SUBCLASS lets the control watch the button's mouse messages itself, so the owner relays
// none.
SendTip::SendTip(HWND owner, HWND button, bool rightToLeft, const std::wstring& text)
    : owner_(owner)
    , button_(button)
    , flags_(TTF_IDISHWND | TTF_SUBCLASS | (rightToLeft ? TTF_RTLREADING : 0U))
{
    // Registers the tooltip window class, which must exist before CreateWindowExW names it.
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    tip_.reset(CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleW(nullptr),
                               nullptr));
    if (!tip_)
        ThrowLastError("CreateWindowEx(tooltip)");
    TTTOOLINFOW tool = Tool(text);
    if (!SendMessageW(tip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)))
        ThrowLastError("TTM_ADDTOOL");
}

TTTOOLINFOW SendTip::Tool(const std::wstring& text) const
{
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = flags_;
    tool.hwnd = owner_;
    // Under TTF_IDISHWND this is the button's window handle, not a number.
    tool.uId = reinterpret_cast<UINT_PTR>(button_);
    // The control keeps a copy.
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    return tool;
}

void SendTip::SetText(const std::wstring& text)
{
    TTTOOLINFOW tool = Tool(text);
    // The text changes before the events go out, so a screen reader that asks in response gets the
    // new words.
    SendMessageW(tip_.get(), TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    // The button's help text is the tip's: tell screen readers it changed.
    NotifyWinEvent(EVENT_OBJECT_HELPCHANGE, button_, OBJID_CLIENT, CHILDID_SELF);
    NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, button_, OBJID_CLIENT, CHILDID_SELF);
}

} // namespace subnetchat::win32
