#include "net/sender_check.h"

#include "peers/address_text.h"

namespace subnetchat {

bool InOwnNetworks(std::string_view source, const std::vector<std::string>& ownAddresses)
{
    const auto from = ParseIPv4(source);
    if (!from)
        return false;
    for (const auto& own : ownAddresses) {
        const auto mine = ParseIPv4(own);
        if (mine && (*mine >> 8) == (*from >> 8))
            return true;
    }
    return false;
}

} // namespace subnetchat
