#pragma once

#include "window/language.h"

#include <windows.h>

namespace subnetchat::win32 {

// The language of the user's interface, as GetUserDefaultUILanguage gives it.
[[nodiscard]] Language UiLanguage();

// A message box's reading order and alignment for a text in the language (Windows
// writes its buttons in its own language).
[[nodiscard]] UINT MessageBoxReading(Language language);

} // namespace subnetchat::win32
