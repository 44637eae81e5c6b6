#include "net/win32/local_addresses.h"

#include "net/address_text.h"
#include "net/win32/socket_handle.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace subnetchat::win32 {

// Start-up's quick view, from Winsock alone: the adapter API would load three more DLLs
// before the window can show. Each address stands for its iface.

namespace {

constexpr std::size_t MaxInterfaces = 256;

int PrefixLength(std::uint32_t mask)
{
    int length = 0;
    while (length < 32 && (mask & (0x80000000u >> length)) != 0)
        ++length;
    return length;
}

} // namespace

std::vector<NetworkInterface> WinsockInterfaces()
{
    std::vector<NetworkInterface> found;
    const SocketHandle probe(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!probe.Valid())
        return found;
    std::vector<INTERFACE_INFO> list(MaxInterfaces);
    DWORD bytes = 0;
    if (WSAIoctl(probe.Get(), SIO_GET_INTERFACE_LIST, nullptr, 0, list.data(), DWORD(list.size() * sizeof list[0]),
                 &bytes, nullptr, nullptr)
        != 0)
        return found;
    list.resize(std::min<std::size_t>(bytes / sizeof list[0], list.size()));
    const std::uint32_t routed = DefaultRouteSource();
    unsigned index = 0;
    for (const INTERFACE_INFO& entry : list) {
        const sockaddr_in& ipv4 = entry.iiAddress.AddressIn;
        if (ipv4.sin_family != AF_INET)
            continue;
        const std::uint32_t address = ntohl(ipv4.sin_addr.s_addr);
        const bool loopback = (entry.iiFlags & IFF_LOOPBACK) != 0 || IsLoopback(address);
        NetworkInterface iface;
        iface.name = FormatIPv4(address);
        iface.index = ++index;
        iface.up = iface.carrier = (entry.iiFlags & IFF_UP) != 0;
        iface.broadcast = (entry.iiFlags & IFF_BROADCAST) != 0;
        iface.kind = loopback ? InterfaceKind::Loopback
            : (entry.iiFlags & IFF_POINTTOPOINT) != 0 ? InterfaceKind::PointToPoint
                                                        : InterfaceKind::Physical;
        iface.addresses.push_back({address, PrefixLength(ntohl(entry.iiNetmask.AddressIn.sin_addr.s_addr))});
        if (address == routed && !loopback)
            iface.defaultRoute = DefaultRoute{};
        found.push_back(std::move(iface));
    }
    return found;
}

std::uint32_t DefaultRouteSource()
{
    // A UDP socket connected to an address outside every local network takes the
    // source address of the route there: the default route's, unless a VPN's two /1
    // routes win over it, which only the adapter API tells apart. Connecting sends nothing, and the socket sends
    // nothing either.
    const SocketHandle probe(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!probe.Valid())
        return 0;
    sockaddr_in outside{};
    outside.sin_family = AF_INET;
    outside.sin_port = htons(9);
    outside.sin_addr.s_addr = htonl(0xC0000201); // 192.0.2.1, an address for documentation
    if (connect(probe.Get(), reinterpret_cast<const sockaddr*>(&outside), sizeof outside) != 0)
        return 0;
    sockaddr_in local{};
    int length = sizeof local;
    if (getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_addr.s_addr == 0)
        return 0;
    return ntohl(local.sin_addr.s_addr);
}

} // namespace subnetchat::win32
