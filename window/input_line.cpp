#include "window/input_line.h"

#include "net/text_decoding.h"
#include "window/line_breaks.h"

namespace subnetchat {

std::string OneLineInput(std::string_view utf8)
{
    std::string line;
    line.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        if (utf8.substr(at).starts_with("\r\n")) {
            line += ' ';
            at += 2;
            continue;
        }
        // A byte that starts no well-formed character stays, as no break.
        const auto c = FirstUtf8Character(utf8.substr(at));
        const std::size_t size = c ? c->size : 1;
        if (c && IsLineBreakOrTab(c->code))
            line += ' ';
        else
            line += utf8.substr(at, size);
        at += size;
    }
    return line;
}

std::size_t Utf8Size(std::u16string_view utf16)
{
    std::size_t bytes = 0;
    for (const char16_t u : utf16)
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : (u >= 0xD800 && u < 0xE000) ? 2 : 3;
    return bytes;
}

} // namespace subnetchat
