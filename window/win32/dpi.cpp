/*
 * Finds the resolution to draw at and turns client sizes into whole-window sizes. Newer user32
 * functions are looked up by name, with system-wide calls standing in where they are missing or
 * fail.
 */
#include "window/win32/dpi.h"

#include "net/win32/system_function.h"

namespace subnetchat::win32 {

namespace {

// Found at run time: Windows before 10 (version 1607) lacks them, and the program
// must still start there.
template <typename Function>
Function User32Function(const char* name)
{
    // GetModuleHandleW takes no reference, so there is nothing to free.
    return SystemFunction<Function>(GetModuleHandleW(L"user32.dll"), name);
}

} // namespace

int SystemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

int WindowDpi(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // Looked up on the first call only; a null result is kept as well.
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    if (getDpiForWindow) {
        if (const UINT dpi = getDpiForWindow(window); dpi > 0)
            return int(dpi);
    }
    return SystemDpi();
}

SIZE FrameSize(const Rect& client, DWORD style, int dpi)
{
    using AdjustForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
    // The frame grows outwards from the client area, so left and top turn negative: 300 by 200
    // with borders of 8 and a top of 31 becomes -8, -31, 308, 208, which is 316 by 239.
    RECT frame{0, 0, client.width, client.height};
    if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, 0, UINT(dpi)))
        AdjustWindowRectEx(&frame, style, FALSE, 0);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

void FitClientArea(HWND window, const Rect& client)
{
    RECT has{};
    RECT outer{};
    if (!GetClientRect(window, &has) || !GetWindowRect(window, &outer))
        return;
    // A client rectangle starts at 0, 0, so right and bottom are its size. If it is 290 wide and
    // 300 is wanted, an outer width of 306 becomes 316; a negative difference shrinks the window.
    const int wider = client.width - has.right;
    const int higher = client.height - has.bottom;
    if (wider != 0 || higher != 0)
        SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + wider, outer.bottom - outer.top + higher,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace subnetchat::win32
