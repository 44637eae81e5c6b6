// Prints where ChatWindow and its controls stand at a dpi, in pixels, as
// JSON: {"client": [left, top, width, height], "inputBox": [...], "sendButton": [...], "messageList": [...]}.
// The end-to-end tests compare the windows they see with it.
#include "window/chat_window_layout.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace {

void Print(const char* name, const subnetchat::Rect& twips, int dpi, const char* after)
{
    const subnetchat::Rect r = subnetchat::ToPixels(twips, dpi);
    std::printf("\"%s\": [%d, %d, %d, %d]%s", name, r.left, r.top, r.width, r.height, after);
}

} // namespace

int main(int argc, char** argv)
{
    int dpi = 0;
    const std::string_view given = argc == 2 ? argv[1] : "";
    const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), dpi);
    if (given.empty() || error != std::errc{} || end != given.data() + given.size() || dpi <= 0) {
        std::fprintf(stderr, "usage: layout_pixels DPI\n");
        return 2;
    }
    using subnetchat::ChatWindowTwips;
    std::printf("{");
    Print("client", ChatWindowTwips.client, dpi, ", ");
    Print("inputBox", ChatWindowTwips.inputBox, dpi, ", ");
    Print("sendButton", ChatWindowTwips.sendButton, dpi, ", ");
    Print("messageList", ChatWindowTwips.messageList, dpi, "}\n");
    return 0;
}
