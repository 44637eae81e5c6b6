/*
 * Hangs a tooltip on a button without giving it any text: the control asks owner through
 * WM_NOTIFY, and OnNotify, which owner must call, answers.
 */
#include "window/win32/send_tip.h"

#include "window/win32/controls.h"

#include <commctrl.h>

namespace subnetchat::win32 {

SendTip::SendTip(HWND owner, HWND button, bool rightToLeft, std::function<std::wstring()> text)
    : button_(button)
    , text_(std::move(text))
{
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES};
    InitCommonControlsEx(&classes);
    tip_.reset(CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, GetModuleHandleW(nullptr),
                               nullptr));
    if (!tip_)
        ThrowLastError("CreateWindowEx(tooltip)");
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // uId is a window handle here, and TTF_SUBCLASS has the control watch the button's mouse
    // messages itself, so none need relaying.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS | (rightToLeft ? TTF_RTLREADING : 0U);
    tool.hwnd = owner;
    tool.uId = reinterpret_cast<UINT_PTR>(button);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    if (!SendMessageW(tip_.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool)))
        ThrowLastError("TTM_ADDTOOL");
}

bool SendTip::OnNotify(LPARAM lParam)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!tip_ || header->hwndFrom != tip_.get() || header->code != TTN_GETDISPINFOW
        || header->idFrom != reinterpret_cast<UINT_PTR>(button_))
        return false;
    // Only a pointer is handed over, so the string stays in shown_ until the next request; a local
    // would dangle on return.
    shown_ = text_();
    reinterpret_cast<NMTTDISPINFOW*>(lParam)->lpszText = shown_.data();
    return true;
}

} // namespace subnetchat::win32
