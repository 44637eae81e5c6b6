#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace subnetchat {

// The input box holds one line: the line breaks and tabs of what is pasted into it
// (IsLineBreakOrTab) become spaces, CR LF one space, as in other single-line boxes.
[[nodiscard]] std::string OneLineInput(std::string_view utf8);

// The size in UTF-8 of UTF-16 text, counted without converting it; each half of a
// surrogate pair counts two of the pair's four bytes.
[[nodiscard]] std::size_t Utf8Size(std::u16string_view utf16);

} // namespace subnetchat
