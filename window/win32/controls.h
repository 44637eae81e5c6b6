#pragma once

#include "window/chat_window_layout.h"

#include <windows.h>

namespace subnetchat::win32 {

// Controls are made at this resolution; the window lays them out again at its monitor's.
inline constexpr int StartDpi = 96;

[[noreturn]] void ThrowLastError(const char* what);

// A visible child control in tab order, at twips; throws when Windows cannot make it.
[[nodiscard]] HWND CreateControl(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style,
                                 DWORD extendedStyle, const Rect& twips, int id);

// Moves and sizes the control to twips at dpi.
void Place(HWND control, const Rect& twips, int dpi);

} // namespace subnetchat::win32
