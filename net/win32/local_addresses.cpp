#include "net/win32/local_addresses.h"

#include "net/address_text.h"
#include "net/win32/socket_handle.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace subnetchat::win32 {

// From Winsock alone: the adapter API would load three more DLLs at start-up, before
// the window can show. Each address stands for its interface.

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

std::vector<NetworkInterface> InterfaceList()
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
    unsigned index = 0;
    for (const INTERFACE_INFO& entry : list) {
        const sockaddr_in& ipv4 = entry.iiAddress.AddressIn;
        if (ipv4.sin_family != AF_INET)
            continue;
        const std::uint32_t address = ntohl(ipv4.sin_addr.s_addr);
        const bool loopback = (entry.iiFlags & IFF_LOOPBACK) != 0 || IsLoopback(address);
        NetworkInterface interface;
        interface.name = FormatIPv4(address);
        interface.index = ++index;
        interface.up = interface.carrier = (entry.iiFlags & IFF_UP) != 0;
        interface.broadcast = (entry.iiFlags & IFF_BROADCAST) != 0;
        interface.kind = loopback ? InterfaceKind::Loopback
            : (entry.iiFlags & IFF_POINTTOPOINT) != 0 ? InterfaceKind::PointToPoint
                                                        : InterfaceKind::Physical;
        interface.addresses.push_back({address, PrefixLength(ntohl(entry.iiNetmask.AddressIn.sin_addr.s_addr))});
        found.push_back(std::move(interface));
    }
    return found;
}

} // namespace subnetchat::win32
