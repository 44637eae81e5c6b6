#pragma once

#include <string>

namespace subnetchat::win32 {

// The system's words for an error code, as UTF-8, with the code itself.
[[nodiscard]] std::string ErrorText(unsigned long code);

} // namespace subnetchat::win32
