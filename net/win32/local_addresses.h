#pragma once

#include "net/local_network.h"

#include <cstdint>
#include <vector>

namespace subnetchat::win32 {

// Every IPv4 address of this computer, loopback included, each standing for an interface
// of its own, in the system's order; the one the default route leaves by carries it.
[[nodiscard]] std::vector<NetworkInterface> InterfaceList();

// The source address the routing table picks towards the outside; 0 when there is none.
[[nodiscard]] std::uint32_t DefaultRouteSource();

} // namespace subnetchat::win32
