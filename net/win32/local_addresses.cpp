#include "net/win32/local_addresses.h"

#include "net/address_text.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

namespace subnetchat::win32 {

namespace {

// Adapters come and go between the two calls, so the size asked for may already be short.
constexpr int AdapterListTries = 4;

std::vector<unsigned char> AdapterList()
{
    constexpr ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    for (int tries = 0; tries < AdapterListTries; ++tries) {
        buffer.resize(size);
        const ULONG result = GetAdaptersAddresses(AF_INET, flags, nullptr,
                                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
        if (result == NO_ERROR)
            return buffer;
        if (result != ERROR_BUFFER_OVERFLOW)
            break;
    }
    return {};
}

} // namespace

std::vector<InterfaceAddress> InterfaceAddresses()
{
    std::vector<unsigned char> buffer = AdapterList();
    std::vector<InterfaceAddress> found;
    if (buffer.empty())
        return found;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        if (adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
            continue;
        const bool up = adapter->OperStatus == IfOperStatusUp;
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const SOCKADDR* socketAddress = unicast->Address.lpSockaddr;
            if (!socketAddress || socketAddress->sa_family != AF_INET)
                continue;
            const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(socketAddress);
            if (IsLoopback(ntohl(ipv4->sin_addr.s_addr)))
                continue;
            char text[INET_ADDRSTRLEN] = {};
            if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text))
                found.push_back({std::to_string(adapter->IfIndex), text, up});
        }
    }
    return found;
}

std::string DefaultRouteInterface()
{
    // Only the default route matches the address 0.0.0.0; this asks the table, it sends nothing.
    sockaddr_in anywhere{};
    anywhere.sin_family = AF_INET;
    DWORD routed = 0;
    if (GetBestInterfaceEx(reinterpret_cast<sockaddr*>(&anywhere), &routed) != NO_ERROR)
        return {};
    return std::to_string(routed);
}

} // namespace subnetchat::win32
