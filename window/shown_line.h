#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace subnetchat {

// How a list item is shown on its one row: each control character becomes its visible
// picture (NUL as U+2400, LF as U+240A, DEL as U+2421), and the other line breaks
// (U+0085, U+2028, U+2029) U+2424, so that nothing after them is hidden.
[[nodiscard]] std::string ShownLine(std::string_view utf8);

// The character at the start of utf8 (not empty) as ShownLine shows it, and the bytes it
// takes there; a byte that starts no well-formed character shows as U+FFFD.
struct ShownCharacter {
    char32_t code;
    std::size_t size;
    bool mark; // a control character's or line break's picture
};
[[nodiscard]] ShownCharacter ShownCharacterAt(std::string_view utf8);

} // namespace subnetchat
