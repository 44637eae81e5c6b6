#pragma once

namespace subnetchat::win32 {

// Dialog control IDs, clear of IDOK and IDCANCEL, which IsDialogMessage sends for Enter
// and Escape.
inline constexpr int InputBoxId = 101;
inline constexpr int SendButtonId = 102;
inline constexpr int MessageListId = 103;

inline constexpr wchar_t ChatWindowClassName[] = L"subnetchat.ChatWindow";

} // namespace subnetchat::win32
