#pragma once

#include <windows.h>

namespace subnetchat::win32 {

// The messages posted to the endpoint's message window, and its timers: the socket's and
// the interface watch's share that window.
inline constexpr UINT SocketEvent = WM_APP + 1;
inline constexpr UINT LoopRunning = WM_APP + 2;
inline constexpr UINT InterfaceNoticeMessage = WM_APP + 3;
inline constexpr UINT InterfacesReadApartMessage = WM_APP + 4;

inline constexpr UINT_PTR NoBufferRetryTimer = 1;
inline constexpr UINT_PTR InterfaceSettleTimer = 2;
inline constexpr UINT_PTR InterfaceCheckTimer = 3;

} // namespace subnetchat::win32
