#pragma once

#include "net/local_addresses.h"

#include <string>
#include <vector>

namespace subnetchat::win32 {

// IPv4 addresses of every interface, up or down, loopback left out, in the system's
// order; each address names its interface.
[[nodiscard]] std::vector<InterfaceAddress> InterfaceAddresses();

// The address of the interface the routing table picks for the default route; empty
// when there is none.
[[nodiscard]] std::string DefaultRouteInterface();

} // namespace subnetchat::win32
