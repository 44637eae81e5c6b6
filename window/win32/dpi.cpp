/*
 * Finds a window's resolution and derives frame sizes and fonts from it. The per-window functions
 * of user32 are used where they exist, with the system's single resolution as the fallback.
 */
#include "window/win32/dpi.h"

namespace subnetchat::win32 {

namespace {

// Found at run time: Windows before 10 (version 1607) lacks them, and the program
// must still start there.
template <typename Function>
Function User32Function(const char* name)
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

int SystemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

} // namespace

int WindowDpi(HWND window)
{
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // Looked up once, on the first call; a null result is remembered too.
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
    RECT frame{0, 0, client.width, client.height};
    // Without the per-resolution function, or if it fails, the frame is measured at the system's
    // resolution.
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
    // A client rectangle starts at 0,0, so right and bottom are its width and height. If 400 is
    // wanted and 396 is there, the outer width grows by 4.
    const int wider = client.width - has.right;
    const int higher = client.height - has.bottom;
    if (wider != 0 || higher != 0)
        SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + wider, outer.bottom - outer.top + higher,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

FontHandle ListFont(int dpi)
{
    // Negative, so that Windows takes it as character height without internal leading. 900
    // hundredths of a point at 96 dpi give 900 * 96 / 7200 = 12, hence -12.
    const int height = -MulDiv(ListPointSizeHundredths, dpi, 72 * 100);
    return FontHandle(CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ARABIC_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_DONTCARE, nullptr));
}

FontHandle DialogFont(int dpi)
{
    // The stock font is made for the system's resolution: there it serves as it is.
    if (dpi == SystemDpi())
        return nullptr;
    LOGFONTW font{};
    if (GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font) != int(sizeof font))
        return nullptr;
    // Scales from the system's resolution to the window's: -12 at 96 becomes -18 at 144.
    font.lfHeight = MulDiv(font.lfHeight, dpi, SystemDpi());
    return FontHandle(CreateFontIndirectW(&font));
}

} // namespace subnetchat::win32
