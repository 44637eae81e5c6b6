#pragma once

namespace subnetchat {

// NEXT LINE, LINE SEPARATOR and PARAGRAPH SEPARATOR: the line breaks beyond ASCII.
[[nodiscard]] constexpr bool IsWideLineBreak(char32_t c)
{
    return c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The characters the input box turns into spaces: CR, LF, tab, vertical tab, form feed
// and the wide line breaks.
[[nodiscard]] constexpr bool IsLineBreakOrTab(char32_t c)
{
    return c == '\r' || c == '\n' || c == '\t' || c == '\v' || c == '\f' || IsWideLineBreak(c);
}

} // namespace subnetchat
