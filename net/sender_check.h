#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace subnetchat {

// Every peer sweeps its own /24, so a line from anywhere else is no peer's. The check
// comes in two steps, for a receiver that checks every datagram: the /24s of this
// computer's addresses once, then each source against them.
[[nodiscard]] std::vector<std::uint32_t> OwnNetworks(const std::vector<std::string>& ownAddresses);
// True when source lies in one of the networks.
[[nodiscard]] bool InNetworks(std::string_view source, const std::vector<std::uint32_t>& networks);

} // namespace subnetchat
