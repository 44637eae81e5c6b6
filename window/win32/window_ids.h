#pragma once

#include <windows.h>

namespace subnetchat::win32 {

inline constexpr wchar_t ChatWindowClassName[] = L"subnetchat.ChatWindow";

// Dialog control IDs, clear of IDOK and IDCANCEL, which IsDialogMessage sends for Enter
// and Escape.
inline constexpr int InputBoxId = 101;
inline constexpr int SendButtonId = 102;
inline constexpr int MessageListId = 103;

// The messages the chat window posts to itself, or its message list to it.
inline constexpr UINT ShowProblemsMessage = WM_APP + 1;
inline constexpr UINT RedrawListMessage = WM_APP + 2;
inline constexpr UINT MakeSendTipMessage = WM_APP + 3;

// The chat window's timers: ChatForm's one, and the message list's for screen readers.
inline constexpr UINT_PTR ChatFormTimer = 1;
inline constexpr UINT_PTR AnnounceTimer = 2;

} // namespace subnetchat::win32
