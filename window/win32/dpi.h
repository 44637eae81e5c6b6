#pragma once

#include "window/chat_window_layout.h"

#include <windows.h>

namespace subnetchat::win32 {

// The resolution of the screen as a whole, that the system's own fonts are made for.
[[nodiscard]] int SystemDpi();

// The resolution a window is drawn at: its monitor's on Windows 10 and later, the
// system's where Windows cannot tell one monitor from another.
[[nodiscard]] int WindowDpi(HWND window);

// The size of a whole window of this style whose client area is client pixels, at dpi.
[[nodiscard]] SIZE FrameSize(const Rect& client, DWORD style, int dpi);

// Gives the window a client area of client pixels by what it has now. Where the frame is
// drawn at another resolution than the size was reckoned at (the system's rather than the
// monitor's, as Wine 10 does while the two differ), FrameSize alone misses by the frame.
void FitClientArea(HWND window, const Rect& client);

} // namespace subnetchat::win32
