#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace subnetchat::win32 {

// The text on the clipboard, or nothing when it holds none or cannot be opened.
[[nodiscard]] std::wstring ClipboardText(HWND owner);
// Puts text on the clipboard in place of what it holds; false when it cannot be opened
// or takes nothing.
bool SetClipboardText(HWND owner, std::wstring_view text);

} // namespace subnetchat::win32
