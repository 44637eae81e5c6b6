#include "window/win32/input_box.h"

#include "net/win32/utf16.h"
#include "net/win32/window_procedure.h"
#include "window/chat_window_layout.h"
#include "window/input_line.h"
#include "window/win32/clipboard.h"
#include "window/win32/controls.h"
#include "window/win32/window_ids.h"

#include <algorithm>

namespace subnetchat::win32 {

InputBox::InputBox(HWND parent, Fits fits, Refused refused, std::function<void()> enterPressed)
    : fits_(std::move(fits))
    , refused_(std::move(refused))
    , enterPressed_(std::move(enterPressed))
    , edit_(CreateControl(parent, L"EDIT", L"", ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE, ChatWindowTwips.inputBox, InputBoxId))
{
    // A pasted text is never cut short here; a line too long to send is refused whole.
    SendMessageW(edit_, EM_SETLIMITTEXT, 0, 0);
    SetOwner(edit_, this);
    original_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
}

InputBox::~InputBox()
{
    // Unless it went with its window.
    if (IsWindow(edit_)) {
        SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        SetOwner(edit_, nullptr);
    }
}

LRESULT CALLBACK InputBox::Procedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = OwnerOf<InputBox>(edit);
    const WNDPROC original = self ? self->original_ : DefWindowProcW;
    switch (message) {
    case WM_GETDLGCODE:
        // Enter must reach the box as character 13 instead of being taken by the dialog keys.
        if (wParam == VK_RETURN)
            return CallWindowProcW(original, edit, message, wParam, lParam) | DLGC_WANTALLKEYS;
        break;
    case WM_CHAR:
        if (wParam == 13 && self) {
            self->enterPressed_();
            return 0;
        }
        // Typed text is let through unless it would make the line too long to send.
        if (wParam >= 0x20 && self) {
            const char16_t typed = char16_t(wParam);
            if (!self->Takes(Utf8Size(std::u16string_view(&typed, 1))))
                return 0;
        }
        break;
    case WM_KEYDOWN:
        // Shift+Insert pastes as Ctrl+V does, but some edit controls do it without WM_PASTE.
        if (wParam == VK_INSERT && (GetKeyState(VK_SHIFT) & 0x8000) && !(GetKeyState(VK_CONTROL) & 0x8000) && self) {
            self->Paste();
            return 0;
        }
        break;
    case WM_PASTE:
        if (self) {
            self->Paste();
            return 0;
        }
        break;
    default:
        break;
    }
    return CallWindowProcW(original, edit, message, wParam, lParam);
}

void InputBox::Paste()
{
    // The edit control would keep only what comes before the first line break.
    const std::wstring pasted = ClipboardText(edit_);
    if (pasted.empty())
        return;
    const std::string line = OneLineInput(ToUtf8(pasted));
    if (Takes(line.size()))
        SendMessageW(edit_, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(ToUtf16(line).c_str()));
}

bool InputBox::Takes(std::size_t replacementBytes)
{
    // In place of the selection, or at the caret.
    const std::wstring text = Utf16();
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    start = std::min<DWORD>(start, DWORD(text.size()));
    end = std::clamp<DWORD>(end, start, DWORD(text.size()));
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.data()), text.size());
    const std::size_t after = Utf8Size(units.substr(0, start)) + Utf8Size(units.substr(end)) + replacementBytes;
    if (fits_(after))
        return true;
    refused_(after);
    return false;
}

std::wstring InputBox::Utf16() const
{
    const int length = GetWindowTextLengthW(edit_);
    if (length <= 0)
        return {};
    std::wstring text(std::size_t(length) + 1, L'\0');
    const int copied = GetWindowTextW(edit_, text.data(), length + 1);
    text.resize(std::size_t(copied > 0 ? copied : 0));
    return text;
}

std::string InputBox::Text() const
{
    return ToUtf8(Utf16());
}

void InputBox::SetText(const std::string& text)
{
    SetWindowTextW(edit_, ToUtf16(text).c_str());
}

} // namespace subnetchat::win32
