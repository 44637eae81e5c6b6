/*
 * Picks one address from a list of interface addresses, and reduces such a list to its texts in
 * the same order.
 */
#include "net/local_addresses.h"

namespace subnetchat {

std::string PreferredAddress(const std::vector<InterfaceAddress>& addresses, std::string_view routed)
{
    const InterfaceAddress* firstUp = nullptr;
    for (const auto& entry : addresses) {
        if (!entry.up)
            continue;
        if (entry.interface == routed)
            return entry.address;
        // Only a fallback: the search goes on, since the routed interface may come later in the
        // list.
        if (!firstUp)
            firstUp = &entry;
    }
    return firstUp ? firstUp->address : std::string();
}

std::vector<std::string> AddressTexts(std::vector<InterfaceAddress> addresses)
{
    std::vector<std::string> texts;
    texts.reserve(addresses.size());
    for (auto& entry : addresses)
        texts.push_back(std::move(entry.address));
    return texts;
}

} // namespace subnetchat
