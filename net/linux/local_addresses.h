#pragma once

#include "net/local_addresses.h"

#include <string>
#include <vector>

namespace subnetchat::linux_qt {

// IPv4 addresses of every interface, loopback left out, in the system's order.
[[nodiscard]] std::vector<InterfaceAddress> InterfaceAddresses();

// The interface of the default route with the lowest metric; empty when there is none.
[[nodiscard]] std::string DefaultRouteInterface();

} // namespace subnetchat::linux_qt
