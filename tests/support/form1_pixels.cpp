// Prints where Form1 and its controls stand at a dpi, in pixels, as
// JSON: {"client": [left, top, width, height], "Text1": [...], "Command1": [...], "text2": [...]}.
// The end-to-end tests compare the windows they see with it.
#include "window/form1_layout.h"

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
        std::fprintf(stderr, "usage: form1_pixels DPI\n");
        return 2;
    }
    using subnetchat::Form1Twips;
    std::printf("{");
    Print("client", Form1Twips.client, dpi, ", ");
    Print("Text1", Form1Twips.text1, dpi, ", ");
    Print("Command1", Form1Twips.command1, dpi, ", ");
    Print("text2", Form1Twips.text2, dpi, "}\n");
    return 0;
}
