#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace subnetchat {

// True when source lies in the /24 of one of the given addresses: every peer sweeps
// its own /24, so a line from anywhere else is no peer's.
[[nodiscard]] bool InOwnNetworks(std::string_view source, const std::vector<std::string>& ownAddresses);

// The same check in two steps, for a receiver that checks every datagram: the /24s of
// the own addresses once, then each source against them.
[[nodiscard]] std::vector<std::uint32_t> OwnNetworks(const std::vector<std::string>& ownAddresses);
[[nodiscard]] bool InNetworks(std::string_view source, const std::vector<std::uint32_t>& networks);

} // namespace subnetchat
