/*
 * Owns a message-only window that hands application and timer messages to one handler; the
 * object's pointer goes along as the creation parameter.
 */
#include "net/win32/message_window.h"

namespace subnetchat::win32 {

namespace {

constexpr wchar_t ClassName[] = L"subnetchat.MessageWindow";

} // namespace

MessageWindow::MessageWindow(Handler handler)
    : handler_(std::move(handler))
{
    WNDCLASSEXW windowClass{};
    windowClass.lpszClassName = ClassName;
    // When either call fails, window_ stays null, and a null Handle() is the only sign of it.
    if (RegisterWindowClass<MessageWindow>(windowClass))
        window_ = CreateWindowExW(0, ClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                                  this);
}

MessageWindow::~MessageWindow()
{
    if (window_)
        DestroyWindow(window_);
}

LRESULT MessageWindow::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Without a handler, these messages get the default treatment too.
    if (handler_ && (message >= WM_APP || message == WM_TIMER)) {
        handler_(message, wParam, lParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace subnetchat::win32
