#include "net/local_network.h"

#include "net/address_text.h"

#include <algorithm>
#include <tuple>

namespace subnetchat {

namespace {

// A /31 or /32 has no neighbour to broadcast to: a tunnel's end or a single host.
constexpr int NarrowestPrefix = 30;

bool Eligible(const InterfaceAddress& entry)
{
    return entry.prefixLength >= 1 && entry.prefixLength <= NarrowestPrefix && entry.address != 0
        && !IsLoopback(entry.address);
}

bool Connected(const NetworkInterface& link)
{
    return link.up && link.carrier && link.broadcast && link.kind != InterfaceKind::PointToPoint
        && link.kind != InterfaceKind::Loopback;
}

bool Eligible(const NetworkInterface& iface)
{
    return Connected(iface)
        && std::any_of(iface.addresses.begin(), iface.addresses.end(),
                       [](const InterfaceAddress& entry) { return Eligible(entry); });
}

const InterfaceAddress& SourceAddress(const NetworkInterface& iface)
{
    const auto& addresses = iface.addresses;
    if (iface.defaultRoute && iface.defaultRoute->preferredSource) {
        const std::uint32_t preferred = *iface.defaultRoute->preferredSource;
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
auto Rank(const NetworkInterface& iface)
{
    const bool routed = iface.defaultRoute.has_value();
    return std::make_tuple(!routed, routed ? iface.defaultRoute->metric : 0u, int(iface.kind),
                           std::string_view(iface.name), iface.index);
}

} // namespace

bool LocalNetwork::Reaches(std::uint32_t destination) const
{
    const std::uint32_t mask = PrefixMask(prefixLength);
    const std::uint32_t host = destination & ~mask;
    return (destination & mask) == (address & mask) && host != 0 && host != ~mask;
}

bool LocalNetwork::LinkLocal() const
{
    return (address >> 16) == 0xA9FE; // 169.254
}

std::optional<LocalNetwork> ChooseLocalNetwork(const std::vector<NetworkInterface>& interfaces)
{
    const NetworkInterface* best = nullptr;
    for (const auto& iface : interfaces) {
        if (Eligible(iface) && (!best || Rank(iface) < Rank(*best)))
            best = &iface;
    }
    if (!best)
        return std::nullopt;
    const InterfaceAddress& source = SourceAddress(*best);
    return LocalNetwork{best->name, best->index, source.address, source.prefixLength};
}

bool ConnectedWithoutIPv4(const std::vector<NetworkInterface>& interfaces)
{
    return std::any_of(interfaces.begin(), interfaces.end(), [](const NetworkInterface& candidate) {
        return Connected(candidate) && candidate.addresses.empty();
    });
}

std::vector<std::uint32_t> AllAddresses(const std::vector<NetworkInterface>& interfaces)
{
    std::vector<std::uint32_t> all;
    for (const auto& iface : interfaces) {
        if (iface.kind == InterfaceKind::Loopback)
            continue;
        for (const auto& entry : iface.addresses) {
            if (!IsLoopback(entry.address))
                all.push_back(entry.address);
        }
    }
    return all;
}

} // namespace subnetchat
