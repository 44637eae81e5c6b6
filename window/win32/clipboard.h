#pragma once

#include <windows.h>

#include <string>

namespace subnetchat::win32 {

// The text on the clipboard, or nothing when it holds none or cannot be opened.
[[nodiscard]] std::wstring ClipboardText(HWND owner);

} // namespace subnetchat::win32
