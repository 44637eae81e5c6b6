/*
 * Creates and places child controls from layout rectangles in twips, converted to pixels for a
 * given resolution.
 */
#include "window/win32/controls.h"

#include <system_error>

namespace subnetchat::win32 {

// Call it straight after the failed function, since another Windows call may overwrite the error
// code.
void ThrowLastError(const char* what)
{
    throw std::system_error(int(GetLastError()), std::system_category(), what);
}

HWND CreateControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, DWORD extendedStyle,
                   const Rect& twips, int id)
{
    const Rect place = ToPixels(twips, StartDpi);
    // For a child window the menu argument carries the control's ID.
    HWND control = CreateWindowExW(extendedStyle, className, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style,
                                   place.left, place.top, place.width, place.height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                   nullptr);
    if (!control)
        ThrowLastError("CreateWindowEx");
    return control;
}

void Place(HWND control, const Rect& twips, int dpi)
{
    const Rect place = ToPixels(twips, dpi);
    // The null window is ignored because SWP_NOZORDER keeps the stacking order.
    SetWindowPos(control, nullptr, place.left, place.top, place.width, place.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace subnetchat::win32
