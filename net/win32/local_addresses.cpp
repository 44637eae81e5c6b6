#include "net/win32/local_addresses.h"

#include "net/address_text.h"
#include "net/win32/socket_handle.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace subnetchat::win32 {

// Both answers come from Winsock alone: the adapter API would load three more DLLs at
// start-up, before the window can show. Each address stands for its interface.

namespace {

constexpr std::size_t MaxInterfaces = 256;

std::string Text(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &address, text, sizeof text) ? std::string(text) : std::string();
}

} // namespace

std::vector<InterfaceAddress> InterfaceAddresses()
{
    std::vector<InterfaceAddress> found;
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
    for (const INTERFACE_INFO& entry : list) {
        const sockaddr_in& ipv4 = entry.iiAddress.AddressIn;
        if ((entry.iiFlags & IFF_LOOPBACK) != 0 || ipv4.sin_family != AF_INET
            || IsLoopback(ntohl(ipv4.sin_addr.s_addr)))
            continue;
        if (std::string text = Text(ipv4.sin_addr); !text.empty())
            found.push_back({text, text, (entry.iiFlags & IFF_UP) != 0});
    }
    return found;
}

std::string DefaultRouteInterface()
{
    // A UDP socket connected to an address outside every local network takes the
    // default route's source address. Connecting sends nothing, and the socket sends
    // nothing either.
    const SocketHandle probe(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!probe.Valid())
        return {};
    sockaddr_in outside{};
    outside.sin_family = AF_INET;
    outside.sin_port = htons(9);
    outside.sin_addr.s_addr = htonl(0xC0000201); // 192.0.2.1, an address for documentation
    if (connect(probe.Get(), reinterpret_cast<const sockaddr*>(&outside), sizeof outside) != 0)
        return {};
    sockaddr_in local{};
    int length = sizeof local;
    if (getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_addr.s_addr == 0)
        return {};
    return Text(local.sin_addr);
}

} // namespace subnetchat::win32
