#pragma once

#include <windows.h>

namespace subnetchat::win32 {

// The object a window of the program's own, or a control it subclasses, belongs to:
// kept in the window's GWLP_USERDATA, which is the program's to use.
template <class Owner>
[[nodiscard]] Owner* OwnerOf(HWND window)
{
    return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

inline void SetOwner(HWND window, const void* owner)
{
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
}

// The procedure of a window class whose every window belongs to one object, given as
// CreateWindowEx's last argument: from WM_NCCREATE to WM_NCDESTROY, both included, the
// window's messages go to its OnMessage(window, message, wParam, lParam). The few
// before it go to DefWindowProc.
template <class Owner>
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        SetOwner(window, reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    auto* owner = OwnerOf<Owner>(window);
    if (!owner)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY)
        SetOwner(window, nullptr);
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
