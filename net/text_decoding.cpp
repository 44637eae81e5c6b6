/*
 * Turns received bytes into UTF-8 text, choosing one of two readings for the datagram as a whole.
 * IsValidUtf8 walks the bytes with FirstUtf8Character; if all are well formed they are kept, and
 * if one sequence is not, every byte goes through the Cp1256High table and AppendUtf8. No state is
 * kept between calls.
 */
#include "net/text_decoding.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace subnetchat {

namespace {

// Windows-1256, bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> Cp1256High = {
    0x20AC, 0x067E, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0679, 0x2039, 0x0152, 0x0686, 0x0698, 0x0688,
    0x06AF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x06A9, 0x2122, 0x0691, 0x203A, 0x0153, 0x200C, 0x200D, 0x06BA,
    0x00A0, 0x060C, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x06BE, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x061B, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x061F,
    0x06C1, 0x0621, 0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627,
    0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E, 0x062F,
    0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x00D7,
    0x0637, 0x0638, 0x0639, 0x063A, 0x0640, 0x0641, 0x0642, 0x0643,
    0x00E0, 0x0644, 0x00E2, 0x0645, 0x0646, 0x0647, 0x0648, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x0649, 0x064A, 0x00EE, 0x00EF,
    0x064B, 0x064C, 0x064D, 0x064E, 0x00F4, 0x064F, 0x0650, 0x00F7,
    0x0651, 0x00F9, 0x0652, 0x00FB, 0x00FC, 0x200E, 0x200F, 0x06D2,
};

} // namespace

void AppendUtf8(std::string& out, char16_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        // Five bits go in the first byte and six in the second: 0x0633 gives 0xC0 | 0x18 = 0xD8,
        // then 0x80 | 0x33 = 0xB3.
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::optional<Utf8Character> FirstUtf8Character(std::string_view bytes)
{
    if (bytes.empty())
        return std::nullopt;
    const auto lead = std::uint8_t(bytes[0]);
    if (lead < 0x80)
        return Utf8Character{lead, 1};
    std::size_t length = 0;
    // The range allowed for the second byte; some leads narrow it below. Later bytes may be
    // anything from 0x80 to 0xBF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // 0xC0 and 0xC1 are left out: they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing past U+10FFFF
    } else {
        return std::nullopt;
    }
    if (bytes.size() < length)
        return std::nullopt;
    // Keeps the lead's payload bits: the mask is 0x1F, 0x0F or 0x07 for a length of 2, 3 or 4. For
    // D8 B3, 0x18 shifted by six and joined with 0x33 is 0x0633.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = std::uint8_t(bytes[k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
            return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    return Utf8Character{code, length};
}

bool IsValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Eight plain ASCII bytes at a time: most chat lines are nothing else.
        if (std::uint64_t eight = 0; bytes.size() - i >= sizeof eight) {
            std::memcpy(&eight, bytes.data() + i, sizeof eight);
            // A byte of 0x80 or more has its top bit set, wherever it stands in the word, so byte
            // order does not matter.
            if ((eight & 0x8080808080808080u) == 0) {
                i += sizeof eight;
                continue;
            }
        }
        const auto c = FirstUtf8Character(bytes.substr(i));
        if (!c)
            return false;
        i += c->size;
    }
    return true;
}

std::string DecodeDatagram(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string text;
    // A guess, not a limit: bytes from 0x80 up take two or three bytes, as 0x80 does (U+20AC), and
    // the string grows if need be.
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto b = std::uint8_t(byte);
        AppendUtf8(text, b < 0x80 ? char16_t(b) : Cp1256High[b - 0x80]);
    }
    return text;
}

void DecodeDatagramInPlace(std::string& bytes)
{
    // The new text is complete before it replaces the bytes it was read from.
    if (!IsValidUtf8(bytes))
        bytes = DecodeDatagram(bytes);
}

} // namespace subnetchat
