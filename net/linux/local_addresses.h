#pragma once

#include <string>
#include <vector>

namespace subnetchat::linux_qt {

struct InterfaceAddress {
    std::string interface;
    std::string address; // dotted-decimal IPv4
    bool up = false;
};

// IPv4 addresses of every interface, loopback left out, in the system's order.
[[nodiscard]] std::vector<InterfaceAddress> InterfaceAddresses();

// The interface of the default route with the lowest metric; empty when there is none.
[[nodiscard]] std::string DefaultRouteInterface();

// The address of the default route's interface, else that of the first interface up.
[[nodiscard]] std::string PreferredAddress();

} // namespace subnetchat::linux_qt
