#pragma once

#include "net/local_network.h"

#include <vector>

namespace subnetchat::win32 {

// Every IPv4 address of this computer as Winsock lists them, loopback included, each
// standing for an interface of its own, in the system's order. Winsock knows no routes,
// carriers or interface names: the address is the name.
[[nodiscard]] std::vector<NetworkInterface> InterfaceList();

} // namespace subnetchat::win32
