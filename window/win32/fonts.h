#pragma once

#include "window/win32/handles.h"

namespace subnetchat::win32 {

// 8.25 point, Arabic, variable pitch, no face name: the list's font at dpi.
[[nodiscard]] FontHandle ListFont(int dpi);

// Windows' dialog font at dpi, for the input box and the button; none at the system's
// resolution, where the stock font itself is that font.
[[nodiscard]] FontHandle DialogFont(int dpi);

} // namespace subnetchat::win32
