#pragma once

#include <string>
#include <vector>

namespace subnetchat::win32 {

struct InterfaceAddress {
    unsigned long interfaceIndex;
    std::string address; // dotted-decimal IPv4
    bool up = false;
};

// IPv4 addresses of every adapter, up or down, loopback left out, in the system's order.
[[nodiscard]] std::vector<InterfaceAddress> InterfaceAddresses();

// The address of the interface the routing table picks for the default route, else
// that of the first adapter up; empty when there is none.
[[nodiscard]] std::string PreferredAddress();

} // namespace subnetchat::win32
