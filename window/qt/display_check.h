#pragma once

#include <optional>
#include <string>

namespace subnetchat::linux_qt {

// What the user is told when there is no display to show the window on: neither an X
// display nor a Wayland compositor named (DISPLAY, WAYLAND_DISPLAY, -display), and no
// platform chosen that needs none (QT_QPA_PLATFORM or -platform, such as offscreen).
// Nothing when there is a display to try. Qt itself would abort instead.
[[nodiscard]] std::optional<std::string> MissingDisplayProblem(int argc, const char* const argv[]);

} // namespace subnetchat::linux_qt
