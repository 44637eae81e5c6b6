#pragma once

#include <cstdint>
#include <vector>

namespace subnetchat {

// Every peer sweeps its own /24, so a line from anywhere else is no peer's. The check
// comes in two steps, for a receiver that checks every datagram: the /24s of this
// computer's addresses once, then each source against them. Addresses in host order.
[[nodiscard]] std::vector<std::uint32_t> OwnNetworks(const std::vector<std::uint32_t>& ownAddresses);
// True when source lies in one of the networks.
[[nodiscard]] bool InNetworks(std::uint32_t source, const std::vector<std::uint32_t>& networks);

} // namespace subnetchat
