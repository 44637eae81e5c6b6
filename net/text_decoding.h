#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace subnetchat {

struct Utf8Character {
    char32_t code;
    std::size_t size; // in bytes
};

// The character bytes start with; nothing when they start with no well-formed one: a
// stray continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a
// sequence cut short, or no byte at all. Inline: the list reads every character of
// every row through it.
[[nodiscard]] inline std::optional<Utf8Character> FirstUtf8Character(std::string_view bytes)
{
    if (bytes.empty())
        return std::nullopt;
    const auto lead = std::uint8_t(bytes[0]);
    if (lead < 0x80)
        return Utf8Character{lead, 1};
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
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
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = std::uint8_t(bytes[k]);
        if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
            return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    return Utf8Character{code, length};
}

[[nodiscard]] bool IsValidUtf8(std::string_view bytes);

// A character of the Basic Multilingual Plane, not a surrogate, as UTF-8.
void AppendUtf8(std::string& out, char16_t c);

// A datagram's bytes as UTF-8 text: kept as they are when they already are UTF-8,
// otherwise read as Windows-1256, the Arabic code page of older Windows peers.
// Every byte maps to a character, so nothing is dropped or replaced.
[[nodiscard]] std::string DecodeDatagram(std::string_view bytes);

// The same, in place: bytes that are already UTF-8, nearly every datagram, stay where
// they are instead of being copied.
void DecodeDatagramInPlace(std::string& bytes);

} // namespace subnetchat
