#include "window/one_line.h"

namespace subnetchat {

namespace {

constexpr std::string_view NextLine = "\xC2\x85";
constexpr std::string_view LineSeparator = "\xE2\x80\xA8";
constexpr std::string_view ParagraphSeparator = "\xE2\x80\xA9";
constexpr std::string_view SymbolForNewline = "\xE2\x90\xA4";

// The length of the line break of more than one byte at the start of rest, or 0.
std::size_t WideBreakAt(std::string_view rest)
{
    for (const std::string_view wide : {NextLine, LineSeparator, ParagraphSeparator}) {
        if (rest.starts_with(wide))
            return wide.size();
    }
    return 0;
}

} // namespace

std::string OneLineInput(std::string_view utf8)
{
    std::string line;
    line.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const char c = utf8[at];
        if (c == '\r' && at + 1 < utf8.size() && utf8[at + 1] == '\n') {
            line += ' ';
            at += 2;
        } else if (c == '\r' || c == '\n' || c == '\t' || c == '\v' || c == '\f') {
            line += ' ';
            ++at;
        } else if (const std::size_t wide = WideBreakAt(utf8.substr(at)); wide != 0) {
            line += ' ';
            at += wide;
        } else {
            line += c;
            ++at;
        }
    }
    return line;
}

std::string ShownLine(std::string_view utf8)
{
    // UTF-8 never uses bytes below 0x80 inside a character, so each is a character.
    std::string shown;
    shown.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[at]);
        if (c < 0x20 || c == 0x7F) {
            const unsigned picture = c == 0x7F ? 0x2421 : 0x2400 + c;
            shown += char(0xE0 | (picture >> 12));
            shown += char(0x80 | ((picture >> 6) & 0x3F));
            shown += char(0x80 | (picture & 0x3F));
            ++at;
        } else if (const std::size_t wide = WideBreakAt(utf8.substr(at)); wide != 0) {
            shown += SymbolForNewline;
            at += wide;
        } else {
            shown += char(c);
            ++at;
        }
    }
    return shown;
}

std::size_t Utf8Size(std::u16string_view utf16)
{
    std::size_t bytes = 0;
    for (const char16_t u : utf16)
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : (u >= 0xD800 && u < 0xE000) ? 2 : 3;
    return bytes;
}

} // namespace subnetchat
