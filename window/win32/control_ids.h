#pragma once

namespace subnetchat::win32 {

// Dialog control IDs, clear of IDOK and IDCANCEL, which IsDialogMessage sends for Enter
// and Escape.
inline constexpr int Text1Id = 101;
inline constexpr int Command1Id = 102;
inline constexpr int Text2Id = 103;

inline constexpr wchar_t Form1ClassName[] = L"subnetchat.Form1";

} // namespace subnetchat::win32
