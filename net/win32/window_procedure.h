#pragma once

#include <windows.h>

namespace subnetchat::win32 {

// The procedure of a window class whose every window belongs to one object, given as
// CreateWindowEx's last argument: from WM_NCCREATE to WM_NCDESTROY, both included, the
// window's messages go to its OnMessage(window, message, wParam, lParam). The few
// before it go to DefWindowProc.
template <class Owner>
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!owner)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return owner->OnMessage(window, message, wParam, lParam);
}

// Registers Owner's window class, once a process, with WindowProcedure<Owner> as its
// procedure. False when Windows refused it.
template <class Owner>
bool RegisterWindowClass(WNDCLASSEXW windowClass)
{
    static const ATOM atom = [&windowClass] {
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &WindowProcedure<Owner>;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        return RegisterClassExW(&windowClass);
    }();
    return atom != 0;
}

} // namespace subnetchat::win32
