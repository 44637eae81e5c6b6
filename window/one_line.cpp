/*
 * Makes UTF-8 text fit a single row, either by turning breaks and tabs into spaces or by showing
 * control characters as pictures. Both walk the text one decoded character at a time and advance
 * by its size in bytes, which is at least 1, so malformed bytes cannot stall them and are copied
 * through unchanged.
 */
#include "window/one_line.h"

#include "net/text_decoding.h"

#include <array>

namespace subnetchat {

namespace {

constexpr char32_t NotACharacter = 0xFFFD;

// NEXT LINE, LINE SEPARATOR and PARAGRAPH SEPARATOR: the line breaks beyond ASCII.
constexpr bool IsWideLineBreak(char32_t c)
{
    return c == 0x85 || c == 0x2028 || c == 0x2029;
}

struct Character {
    char32_t code;
    std::size_t size;
};

// The character that starts rest. A byte that starts no well-formed character stands
// alone, as no character that is looked for.
Character CharacterAt(std::string_view rest)
{
    const auto lead = static_cast<unsigned char>(rest[0]);
    if (lead < 0x80)
        return {lead, 1};
    const std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (size == 1 || rest.size() < size)
        return {NotACharacter, 1};
    // The mask keeps the lead byte's payload: E2 80 A8 gives 2, then 0x80, then 0x2028.
    char32_t code = lead & (0x7F >> size);
    for (std::size_t k = 1; k < size; ++k) {
        const auto next = static_cast<unsigned char>(rest[k]);
        if ((next & 0xC0) != 0x80)
            return {NotACharacter, 1};
        code = (code << 6) | (next & 0x3F);
    }
    // Rejects a character written in more bytes than it needs, indexed by size: C0 80 decodes to
    // 0, below the 0x80 that two bytes start at.
    constexpr std::array<char32_t, 5> Shortest = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Shortest[size])
        return {NotACharacter, 1};
    return {code, size};
}

} // namespace

bool IsLineBreakOrTab(char32_t c)
{
    return c == '\r' || c == '\n' || c == '\t' || c == '\v' || c == '\f' || IsWideLineBreak(c);
}

std::string OneLineInput(std::string_view utf8)
{
    std::string line;
    line.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        // Tested before single characters, or CR LF would become two spaces.
        if (utf8.substr(at).starts_with("\r\n")) {
            line += ' ';
            at += 2;
        } else if (const Character c = CharacterAt(utf8.substr(at)); IsLineBreakOrTab(c.code)) {
            line += ' ';
            at += c.size;
        } else {
            line += utf8.substr(at, c.size);
            at += c.size;
        }
    }
    return line;
}

ShownCharacter ShownCharacterAt(std::string_view utf8)
{
    const Character c = CharacterAt(utf8);
    if (c.code < 0x20 || c.code == 0x7F)
        return {c.code == 0x7F ? U'\u2421' : char32_t(0x2400 + c.code), c.size, true};
    if (IsWideLineBreak(c.code))
        return {U'\u2424', c.size, true};
    return {c.code, c.size, false};
}

std::string ShownLine(std::string_view utf8)
{
    std::string shown;
    shown.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const ShownCharacter c = ShownCharacterAt(utf8.substr(at));
        // The pictures lie between U+2400 and U+2424, so the cast to 16 bits loses nothing.
        if (c.mark)
            AppendUtf8(shown, char16_t(c.code));
        else
            shown += utf8.substr(at, c.size); // as it came, even where it is not UTF-8
        at += c.size;
    }
    return shown;
}

std::size_t Utf8Size(std::u16string_view utf16)
{
    std::size_t bytes = 0;
    // A euro sign (U+20AC) adds 3; an emoji beyond U+FFFF arrives as two surrogates and adds 2 + 2
    // = 4.
    for (const char16_t u : utf16)
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : (u >= 0xD800 && u < 0xE000) ? 2 : 3;
    return bytes;
}

} // namespace subnetchat
