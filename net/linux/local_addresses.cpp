/*
 * Answers two questions straight from the system: which IPv4 addresses the interfaces have,
 * through getifaddrs, and which interface carries the default route, through the kernel's route
 * table as text. The two share no state, and a failed read gives an empty result.
 */
#include "net/linux/local_addresses.h"

#include "net/address_text.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

namespace subnetchat::linux_qt {

std::vector<InterfaceAddress> InterfaceAddresses()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);

    std::vector<InterfaceAddress> found;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface can be listed without an address, and one with several has an entry for
        // each.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if (entry->ifa_flags & IFF_LOOPBACK)
            continue;
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (IsLoopback(ntohl(ipv4->sin_addr.s_addr)))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
        found.push_back({entry->ifa_name, text, (entry->ifa_flags & IFF_UP) != 0});
    }
    return found;
}

std::string DefaultRouteInterface()
{
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line); // the column names
    std::string best;
    unsigned long bestMetric = std::numeric_limits<unsigned long>::max();
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, mask;
        unsigned flags = 0, refCount = 0, use = 0;
        unsigned long metric = 0;
        // The flags column is hexadecimal, the counters and the metric decimal, so the base is
        // switched back after it.
        fields >> interface >> destination >> gateway >> std::hex >> flags >> std::dec >> refCount >> use
               >> metric >> mask;
        constexpr unsigned RouteUp = 0x1;
        // A zero destination with a zero mask matches any address. A line cut short leaves the
        // stream failed and is passed over; of equal metrics the first listed stays.
        if (fields && destination == "00000000" && mask == "00000000" && (flags & RouteUp)
            && metric < bestMetric) {
            best = interface;
            bestMetric = metric;
        }
    }
    return best;
}

} // namespace subnetchat::linux_qt
