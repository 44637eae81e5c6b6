#pragma once

#include "net/local_network.h"

#include <vector>

namespace subnetchat::linux_qt {

// Every interface as the kernel describes it now, from its routing socket: the links,
// their IPv4 addresses and the main table's default routes. Empty when it cannot be read.
[[nodiscard]] std::vector<NetworkInterface> InterfaceList();

} // namespace subnetchat::linux_qt
