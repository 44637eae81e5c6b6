#pragma once

namespace subnetchat {

// Asked of the system, which caps both at its configured maximum. Datagrams for hosts
// whose address is still being resolved stay charged to the socket for seconds; a large
// send buffer lets more of a sweep go at once.
inline constexpr int WantedSendBufferBytes = 4 * 1024 * 1024;
inline constexpr int WantedReceiveBufferBytes = 8 * 1024 * 1024;

// A system short of buffers says nothing when it has some again: the endpoint tries anew.
inline constexpr int NoBufferRetryMs = 10;

} // namespace subnetchat
