#pragma once

#include <cstddef>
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
// sequence cut short, or no byte at all.
[[nodiscard]] std::optional<Utf8Character> FirstUtf8Character(std::string_view bytes);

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
