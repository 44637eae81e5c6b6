#include "net/sender_check.h"

#include <algorithm>

namespace subnetchat {

std::vector<std::uint32_t> OwnNetworks(const std::vector<std::uint32_t>& ownAddresses)
{
    std::vector<std::uint32_t> networks;
    networks.reserve(ownAddresses.size());
    for (const std::uint32_t own : ownAddresses)
        networks.push_back(own >> 8);
    return networks;
}

bool InNetworks(std::uint32_t source, const std::vector<std::uint32_t>& networks)
{
    return std::find(networks.begin(), networks.end(), source >> 8) != networks.end();
}

} // namespace subnetchat
