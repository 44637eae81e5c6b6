#pragma once

#include "net/win32/window_procedure.h"

#include <windows.h>

#include <functional>

namespace subnetchat::win32 {

// A hidden message-only window: Winsock posts its socket events here, so they are
// dispatched by the thread's one message loop, between the window's own messages.
class MessageWindow {
public:
    // Gets the window's WM_APP and WM_TIMER messages.
    using Handler = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

    explicit MessageWindow(Handler handler);
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    [[nodiscard]] HWND Handle() const { return window_; }

private:
    friend LRESULT CALLBACK WindowProcedure<MessageWindow>(HWND, UINT, WPARAM, LPARAM);
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    Handler handler_;
    HWND window_ = nullptr;
};

} // namespace subnetchat::win32
