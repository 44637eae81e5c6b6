/*
 * Walks a UTF-8 line character by character, replacing control characters and line breaks with
 * visible marks and copying the rest.
 */
#include "window/shown_line.h"

#include "net/text_decoding.h"
#include "window/line_breaks.h"

namespace subnetchat {

ShownCharacter ShownCharacterAt(std::string_view utf8)
{
    const auto c = FirstUtf8Character(utf8);
    if (!c)
        return {U'\uFFFD', 1, false};
    // The pictures lie in code order from U+2400, so tab (0x09) gives U+2409; DEL is outside that
    // run.
    if (c->code < 0x20 || c->code == 0x7F)
        return {c->code == 0x7F ? U'\u2421' : char32_t(0x2400 + c->code), c->size, true};
    if (IsWideLineBreak(c->code))
        return {U'\u2424', c->size, true};
    return {c->code, c->size, false};
}

std::string ShownLine(std::string_view utf8)
{
    std::string shown;
    shown.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const ShownCharacter c = ShownCharacterAt(utf8.substr(at));
        // Marks lie between U+2400 and U+2424, so the narrowing to char16_t loses nothing.
        if (c.mark)
            AppendUtf8(shown, char16_t(c.code));
        else
            shown += utf8.substr(at, c.size); // as it came, even where it is not UTF-8
        at += c.size;
    }
    return shown;
}

} // namespace subnetchat
