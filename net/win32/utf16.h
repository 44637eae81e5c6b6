#pragma once

#include <string>
#include <string_view>

namespace subnetchat::win32 {

// Windows speaks UTF-16; the core speaks UTF-8.
[[nodiscard]] std::wstring ToUtf16(std::string_view utf8);
[[nodiscard]] std::string ToUtf8(std::wstring_view utf16);

} // namespace subnetchat::win32
