#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace subnetchat {

// True when source lies in the /24 of one of the given addresses: every peer sweeps
// its own /24, so a line from anywhere else is no peer's.
[[nodiscard]] bool InOwnNetworks(std::string_view source, const std::vector<std::string>& ownAddresses);

} // namespace subnetchat
