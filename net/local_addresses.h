#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace subnetchat {

// One IPv4 address of this computer, as each platform lists them.
struct InterfaceAddress {
    std::string interface; // the system's name or number for the interface
    std::string address;   // dotted-decimal IPv4
    bool up = false;
};

// The address of the interface that routed names, else that of the first interface up;
// empty when none is up.
[[nodiscard]] std::string PreferredAddress(const std::vector<InterfaceAddress>& addresses, std::string_view routed);

// Every address, up or down, in the order given.
[[nodiscard]] std::vector<std::string> AddressTexts(std::vector<InterfaceAddress> addresses);

} // namespace subnetchat
