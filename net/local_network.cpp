/*
 * Chooses one network from the interfaces a platform reports. ChooseLocalNetwork filters with
 * Eligible, orders the rest by Rank and takes the winner's address from SourceAddress;
 * LocalNetwork::Reaches tells whether a destination is a host of a given network. Addresses are in
 * host order throughout, so masks work on plain numbers.
 */
#include "net/local_network.h"

#include "net/address_text.h"

#include <algorithm>
#include <tuple>

namespace subnetchat {

namespace {

// A /31 or /32 has no neighbour to broadcast to: a tunnel's end or a single host.
constexpr int NarrowestPrefix = 30;

// A /24 gives ~0 << 8 = 0xFFFFFF00. Zero is handled separately because shifting a 32-bit value by
// 32 is undefined.
std::uint32_t Mask(int prefixLength)
{
    return prefixLength <= 0 ? 0 : ~std::uint32_t(0) << (32 - prefixLength);
}

bool Eligible(const InterfaceAddress& entry)
{
    return entry.prefixLength >= 1 && entry.prefixLength <= NarrowestPrefix && entry.address != 0
        && !IsLoopback(entry.address);
}

bool Eligible(const NetworkInterface& interface)
{
    return interface.up && interface.carrier && interface.broadcast
        && interface.kind != InterfaceKind::PointToPoint && interface.kind != InterfaceKind::Loopback
        && std::any_of(interface.addresses.begin(), interface.addresses.end(),
                       [](const InterfaceAddress& entry) { return Eligible(entry); });
}

// Call it only for an interface that passed Eligible: that guarantees a usable address, so the
// last search, which also accepts secondary ones, never yields end().
const InterfaceAddress& SourceAddress(const NetworkInterface& interface)
{
    const auto& addresses = interface.addresses;
    if (interface.defaultRoute && interface.defaultRoute->preferredSource) {
        const std::uint32_t preferred = *interface.defaultRoute->preferredSource;
        const auto named = std::find_if(addresses.begin(), addresses.end(), [preferred](const InterfaceAddress& entry) {
            return entry.address == preferred && Eligible(entry);
        });
        if (named != addresses.end())
            return *named;
    }
    const auto primary = std::find_if(addresses.begin(), addresses.end(),
                                      [](const InterfaceAddress& entry) { return !entry.secondary && Eligible(entry); });
    if (primary != addresses.end())
        return *primary;
    return *std::find_if(addresses.begin(), addresses.end(), [](const InterfaceAddress& entry) { return Eligible(entry); });
}

// Smaller is preferred.
auto Rank(const NetworkInterface& interface)
{
    // False sorts before true, so an interface with a default route beats one without, whatever
    // their kinds, and a route of metric 100 beats one of 600. Name and index settle ties, so the
    // choice does not hang on the order of the list.
    const bool routed = interface.defaultRoute.has_value();
    return std::make_tuple(!routed, routed ? interface.defaultRoute->metric : 0u, int(interface.kind),
                           std::string_view(interface.name), interface.index);
}

} // namespace

bool LocalNetwork::Reaches(std::uint32_t destination) const
{
    const std::uint32_t mask = Mask(prefixLength);
    const std::uint32_t host = destination & ~mask;
    return (destination & mask) == (address & mask) && host != 0 && host != ~mask;
}

std::optional<LocalNetwork> ChooseLocalNetwork(const std::vector<NetworkInterface>& interfaces)
{
    const NetworkInterface* best = nullptr;
    for (const auto& interface : interfaces) {
        if (Eligible(interface) && (!best || Rank(interface) < Rank(*best)))
            best = &interface;
    }
    if (!best)
        return std::nullopt;
    const InterfaceAddress& source = SourceAddress(*best);
    return LocalNetwork{best->name, best->index, source.address, source.prefixLength};
}

std::vector<std::uint32_t> AllAddresses(const std::vector<NetworkInterface>& interfaces)
{
    std::vector<std::uint32_t> all;
    for (const auto& interface : interfaces) {
        if (interface.kind == InterfaceKind::Loopback)
            continue;
        for (const auto& entry : interface.addresses) {
            if (!IsLoopback(entry.address))
                all.push_back(entry.address);
        }
    }
    return all;
}

} // namespace subnetchat
