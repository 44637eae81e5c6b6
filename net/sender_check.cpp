#include "net/sender_check.h"

#include "net/address_text.h"

namespace subnetchat {

std::vector<std::uint32_t> OwnNetworks(const std::vector<std::string>& ownAddresses)
{
    std::vector<std::uint32_t> networks;
    for (const auto& own : ownAddresses) {
        if (const auto mine = ParseIPv4(own))
            networks.push_back(*mine >> 8);
    }
    return networks;
}

bool InNetworks(std::string_view source, const std::vector<std::uint32_t>& networks)
{
    const auto from = ParseIPv4(source);
    if (!from)
        return false;
    for (const std::uint32_t network : networks) {
        if (network == (*from >> 8))
            return true;
    }
    return false;
}

} // namespace subnetchat
