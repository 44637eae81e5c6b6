#pragma once

#include "net/local_network.h"

#include <cstdint>
#include <vector>

namespace subnetchat::win32 {

// Every IPv4 address of this computer as Winsock lists them, loopback included, each
// standing for an interface of its own (its name is the address), in the system's order;
// the one the route to the outside leaves by carries the default route. Winsock knows
// no carrier, no route but that one, and no interface names.
[[nodiscard]] std::vector<NetworkInterface> WinsockInterfaces();

// The source address the routing table picks towards the outside; 0 when there is none.
[[nodiscard]] std::uint32_t DefaultRouteSource();

} // namespace subnetchat::win32
