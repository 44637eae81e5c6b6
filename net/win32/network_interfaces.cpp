/*
 * Describes the computer's interfaces by joining three Windows tables: the adapters, the interface
 * rows and the IPv4 routes. ReadInterfaces fetches them through a loaded IpHelper and hands them
 * to InterfacesFrom, which matches them by interface index and builds one entry for each adapter.
 * Without the adapter list the result is empty; without either of the other tables the entries are
 * still made, with less known about them.
 */
#include "net/win32/network_interfaces.h"

#include "net/win32/utf16.h"

#include <algorithm>
#include <memory>

namespace subnetchat::win32 {

namespace {

// Reads the IPv4 member without looking at the family, so the caller must know that the address is
// IPv4.
std::uint32_t HostOrder(const SOCKADDR_INET& address)
{
    return ntohl(address.Ipv4.sin_addr.s_addr);
}

bool CanBroadcast(IFTYPE type)
{
    return type == IF_TYPE_ETHERNET_CSMACD || type == IF_TYPE_IEEE80211;
}

InterfaceKind Kind(const IP_ADAPTER_ADDRESSES& adapter, const MIB_IF_ROW2* row)
{
    // Tested first: loopback is not a broadcast type either and would end as PointToPoint below.
    if (adapter.IfType == IF_TYPE_SOFTWARE_LOOPBACK)
        return InterfaceKind::Loopback;
    // Wintun and WireGuard are "virtual", PPP and the IP tunnels have types of their own;
    // a TAP adapter looks like Ethernet but is no hardware.
    if (!CanBroadcast(adapter.IfType) || (row && row->TunnelType != TUNNEL_TYPE_NONE))
        return InterfaceKind::PointToPoint;
    // Without a row this cannot be told, and an Ethernet or Wi-Fi adapter counts as Physical.
    if (row && !row->InterfaceAndOperStatusFlags.HardwareInterface)
        return InterfaceKind::Virtual;
    return InterfaceKind::Physical;
}

// Leaves out addresses that are still tentative, found to be duplicates or invalid. A deprecated
// one is still valid, so it stays.
bool Usable(NL_DAD_STATE state)
{
    return state == IpDadStatePreferred || state == IpDadStateDeprecated;
}

std::vector<InterfaceAddress> Addresses(const IP_ADAPTER_ADDRESSES& adapter)
{
    std::vector<InterfaceAddress> found;
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter.FirstUnicastAddress; unicast; unicast = unicast->Next) {
        const SOCKET_ADDRESS& socketAddress = unicast->Address;
        if (!socketAddress.lpSockaddr || socketAddress.lpSockaddr->sa_family != AF_INET
            || socketAddress.iSockaddrLength < int(sizeof(sockaddr_in)) || !Usable(unicast->DadState))
            continue;
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(socketAddress.lpSockaddr);
        // The prefix length is capped at 32, the most an IPv4 address has, before a mask is made
        // from it.
        InterfaceAddress entry{.address = ntohl(ipv4->sin_addr.s_addr),
                               .prefixLength = std::min<int>(unicast->OnLinkPrefixLength, 32),
                               .secondary = false};
        // Windows keeps no primary address of a network: the first listed is one.
        const std::uint32_t mask = PrefixMask(entry.prefixLength);
        entry.secondary = std::any_of(found.begin(), found.end(), [&](const InterfaceAddress& earlier) {
            return earlier.prefixLength == entry.prefixLength && (earlier.address & mask) == (entry.address & mask);
        });
        found.push_back(entry);
    }
    return found;
}

std::optional<DefaultRoute> BestDefaultRoute(const IP_ADAPTER_ADDRESSES& adapter,
                                             std::span<const MIB_IPFORWARD_ROW2> routes, const SourceLookup& source)
{
    // Only 0.0.0.0/0 itself: the 0.0.0.0/1 and 128.0.0.0/1 of a full-tunnel VPN win over
    // it for every destination, but they say where the VPN goes, not where the LAN is.
    const MIB_IPFORWARD_ROW2* best = nullptr;
    for (const MIB_IPFORWARD_ROW2& route : routes) {
        if (route.DestinationPrefix.Prefix.si_family != AF_INET || route.DestinationPrefix.PrefixLength != 0
            || route.InterfaceIndex != adapter.IfIndex)
            continue;
        // The lowest metric wins, and the first listed among equals. The adapter's own metric can
        // wait until after the choice, since it is the same for all these routes.
        if (!best || route.Metric < best->Metric)
            best = &route;
    }
    if (!best)
        return std::nullopt;
    // Windows adds the interface's metric to the route's.
    DefaultRoute route{.metric = best->Metric + adapter.Ipv4Metric, .preferredSource = std::nullopt};
    // An empty lookup leaves the preferred source unset.
    if (source)
        route.preferredSource = source(adapter.IfIndex, HostOrder(best->NextHop));
    return route;
}

// Carries the function pointer along because FreeMibTable is found at run time. A unique_ptr
// holding null never calls its deleter, so a table that could not be read needs no case of its
// own.
template <typename Table> struct MibTableDeleter {
    decltype(&::FreeMibTable) free;
    void operator()(Table* table) const { free(table); }
};
template <typename Table> using MibTable = std::unique_ptr<Table, MibTableDeleter<Table>>;

} // namespace

std::vector<NetworkInterface> InterfacesFrom(const IP_ADAPTER_ADDRESSES* adapters, std::span<const MIB_IF_ROW2> rows,
                                             std::span<const MIB_IPFORWARD_ROW2> routes, const SourceLookup& source)
{
    std::vector<NetworkInterface> found;
    for (const IP_ADAPTER_ADDRESSES* adapter = adapters; adapter; adapter = adapter->Next) {
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const MIB_IF_ROW2& r) { return r.InterfaceIndex == adapter->IfIndex; });
        // Null when the table has no row for this adapter; the status, carrier and kind below then
        // rest on the adapter alone.
        const MIB_IF_ROW2* interfaceRow = row == rows.end() ? nullptr : &*row;
        NetworkInterface entry;
        if (adapter->FriendlyName && *adapter->FriendlyName)
            entry.name = ToUtf8(adapter->FriendlyName);
        else if (adapter->AdapterName)
            entry.name = adapter->AdapterName;
        entry.index = adapter->IfIndex;
        // The administrative status tells whether the interface is switched on, even with no cable
        // in. Without a row, every status but Down counts as up.
        entry.up = interfaceRow ? interfaceRow->AdminStatus == NET_IF_ADMIN_STATUS_UP
                                : adapter->OperStatus != IfOperStatusDown;
        // Windows reports a pulled cable in the status; Wine only in the media state.
        entry.carrier = adapter->OperStatus == IfOperStatusUp
            && (!interfaceRow || interfaceRow->MediaConnectState != MediaConnectStateDisconnected);
        entry.broadcast = CanBroadcast(adapter->IfType);
        entry.kind = Kind(*adapter, interfaceRow);
        entry.addresses = Addresses(*adapter);
        entry.defaultRoute = BestDefaultRoute(*adapter, routes, source);
        found.push_back(std::move(entry));
    }
    return found;
}

std::vector<NetworkInterface> ReadInterfaces(const IpHelper& api)
{
    // Skips the lists that nothing here reads.
    constexpr ULONG Flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // Adapters may come and go between a call that says how much room is needed and
    // the next; a few tries, then the list is taken as unreadable.
    std::vector<IP_ADAPTER_ADDRESSES> adapters(16);
    ULONG bytes = ULONG(adapters.size() * sizeof adapters[0]);
    // Starts as an overflow so that the loop makes its first call.
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int tries = 0; tries < 4 && result == ERROR_BUFFER_OVERFLOW; ++tries) {
        // After an overflow, bytes holds the room needed. The division rounds down and the extra
        // element covers the rest; the first try thus has 16 + 1 = 17 elements. A vector of the
        // structure itself also keeps the buffer aligned for it.
        adapters.resize(bytes / sizeof adapters[0] + 1);
        // The call must be told the real size of the buffer, which the rounding has changed.
        bytes = ULONG(adapters.size() * sizeof adapters[0]);
        result = api.getAdaptersAddresses(AF_INET, Flags, nullptr, adapters.data(), &bytes);
    }
    if (result != NO_ERROR) // ERROR_NO_DATA too: no adapter at all
        return {};

    PMIB_IF_TABLE2 interfaceTable = nullptr;
    // A failed call leaves this null, and InterfacesFrom gets an empty span for it.
    const MibTable<MIB_IF_TABLE2> interfaces(
        api.getIfTable2(&interfaceTable) == NO_ERROR ? interfaceTable : nullptr, {api.freeMibTable});
    PMIB_IPFORWARD_TABLE2 routeTable = nullptr;
    const MibTable<MIB_IPFORWARD_TABLE2> routes(
        api.getIpForwardTable2(AF_INET, &routeTable) == NO_ERROR ? routeTable : nullptr, {api.freeMibTable});

    // Asks Windows which source address it would use towards a next hop, given in host order, over
    // this one interface.
    const auto source = [&api](NET_IFINDEX index, std::uint32_t destination) -> std::optional<std::uint32_t> {
        SOCKADDR_INET to{};
        to.Ipv4.sin_family = AF_INET;
        to.Ipv4.sin_addr.s_addr = htonl(destination);
        MIB_IPFORWARD_ROW2 route{};
        SOCKADDR_INET from{};
        if (destination == 0 || api.getBestRoute2(nullptr, index, nullptr, &to, 0, &route, &from) != NO_ERROR
            || from.si_family != AF_INET)
            return std::nullopt;
        return HostOrder(from);
    };
    // The adapters point to one another inside the buffer, and the spans look into the tables, so
    // all three must live until this call returns.
    return InterfacesFrom(adapters.data(),
                          interfaces ? std::span<const MIB_IF_ROW2>(interfaces->Table, interfaces->NumEntries)
                                     : std::span<const MIB_IF_ROW2>(),
                          routes ? std::span<const MIB_IPFORWARD_ROW2>(routes->Table, routes->NumEntries)
                                 : std::span<const MIB_IPFORWARD_ROW2>(),
                          source);
}

} // namespace subnetchat::win32
