#pragma once

#include <string_view>

namespace subnetchat {

// The program's name, which no language translates: the title of every message box it
// shows, on every platform, so that each says whose it is.
inline constexpr std::string_view ProgramName = "subnetchat";

} // namespace subnetchat
