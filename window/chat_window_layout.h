#pragma once

namespace subnetchat {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr int TwipsPerInch = 1440;

// ChatWindow as it was designed, in twips, so that it keeps its proportions at any resolution:
// the client area, then each control within it.
struct ChatWindowLayout {
    Rect client;
    Rect inputBox;
    Rect sendButton;
    Rect messageList;
};

inline constexpr ChatWindowLayout ChatWindowTwips{
    .client = {.left = 0, .top = 0, .width = 6135, .height = 4590},
    .inputBox = {.left = 1440, .top = 2880, .width = 3255, .height = 495},
    .sendButton = {.left = 2160, .top = 3720, .width = 1695, .height = 495},
    .messageList = {.left = 1080, .top = 240, .width = 3975, .height = 2175},
};

// The list's font, in hundredths of a point.
inline constexpr int ListPointSizeHundredths = 825;

// Twips, never negative here, to pixels at dpi pixels an inch, to the nearest pixel.
[[nodiscard]] constexpr int ToPixels(int twips, int dpi)
{
    return int((static_cast<long long>(twips) * dpi + TwipsPerInch / 2) / TwipsPerInch);
}

[[nodiscard]] constexpr Rect ToPixels(const Rect& twips, int dpi)
{
    return {.left = ToPixels(twips.left, dpi),
            .top = ToPixels(twips.top, dpi),
            .width = ToPixels(twips.width, dpi),
            .height = ToPixels(twips.height, dpi)};
}

} // namespace subnetchat
