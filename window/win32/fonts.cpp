#include "window/win32/fonts.h"

#include "window/chat_window_layout.h"
#include "window/win32/dpi.h"

namespace subnetchat::win32 {

FontHandle ListFont(int dpi)
{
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
    font.lfHeight = MulDiv(font.lfHeight, dpi, SystemDpi());
    return FontHandle(CreateFontIndirectW(&font));
}

} // namespace subnetchat::win32
