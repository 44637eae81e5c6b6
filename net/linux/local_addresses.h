#pragma once

#include <string>
#include <vector>

namespace subnetchat::linux_net {

struct InterfaceAddress {
    std::string interface;
    std::string address; // dotted-decimal IPv4
};

// IPv4 addresses of the interfaces that are up, loopback left out, in the system's order.
[[nodiscard]] std::vector<InterfaceAddress> UpInterfaceAddresses();

// The interface of the default route with the lowest metric; empty when there is none.
[[nodiscard]] std::string DefaultRouteInterface();

// The address of the default route's interface, else that of the first interface up.
[[nodiscard]] std::string PreferredAddress();

} // namespace subnetchat::linux_net
