#pragma once

#include "net/local_network.h"
#include "net/win32/ip_helper.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace subnetchat::win32 {

// The source address Windows picks on an interface for a destination (both host order);
// nothing when it cannot say.
using SourceLookup = std::function<std::optional<std::uint32_t>(NET_IFINDEX, std::uint32_t destination)>;

// Every adapter with its IPv4 addresses, from the adapter list, the interface table and
// the IPv4 routes, as the three calls give them.
[[nodiscard]] std::vector<NetworkInterface> InterfacesFrom(const IP_ADAPTER_ADDRESSES* adapters,
                                                           std::span<const MIB_IF_ROW2> rows,
                                                           std::span<const MIB_IPFORWARD_ROW2> routes,
                                                           const SourceLookup& source);

// The same, read from the system now; empty when the adapter list cannot be read.
[[nodiscard]] std::vector<NetworkInterface> ReadInterfaces(const IpHelper& api);

} // namespace subnetchat::win32
