#pragma once

#include <string>
#include <vector>

namespace subnetchat::win32 {

struct InterfaceAddress {
    unsigned long interfaceIndex;
    std::string address; // dotted-decimal IPv4
};

// IPv4 addresses of the adapters that are up, loopback left out, in the system's order.
[[nodiscard]] std::vector<InterfaceAddress> UpInterfaceAddresses();

// The address of the interface the routing table picks for the default route, else
// that of the first adapter up; empty when there is none.
[[nodiscard]] std::string PreferredAddress();

} // namespace subnetchat::win32
