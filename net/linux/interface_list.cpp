/*
 * Builds the interface list from three dumps over one routing socket: links first, then IPv4
 * addresses and default routes, which are attached to those links by interface index. Dump carries
 * a request and its answer, Attributes and the small readers after it pick values out of a
 * message, and a Link holds what is still needed to finish an entry. Two passes follow, one giving
 * routes a source address, the other letting a bridge count as hardware. Attribute pointers and
 * text views lie in the receive buffer, so the callbacks copy what they keep.
 */
#include "net/linux/interface_list.h"

#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace subnetchat::linux_qt {

namespace {

// Owns the descriptor and closes it once; a copy would close the same number again. Successive
// dumps share the sequence number and the buffer, so one has to end before the next begins.
class RoutingSocket {
public:
    RoutingSocket()
        : fd_(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE))
    {
        // The kernel answers at once; the bound keeps a wedged answer from holding the window.
        const timeval wait{1, 0};
        if (fd_ >= 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~RoutingSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RoutingSocket(const RoutingSocket&) = delete;
    RoutingSocket& operator=(const RoutingSocket&) = delete;

    [[nodiscard]] bool Valid() const { return fd_ >= 0; }

    // Asks for one table of the kernel's, given by its request type and header, and
    // hands each message of the answer to each; false when the answer did not come whole.
    template <typename Header, typename Each>
    bool Dump(std::uint16_t type, const Header& header, Each each)
    {
        struct {
            nlmsghdr message;
            Header header;
        } request{};
        request.message.nlmsg_len = sizeof request;
        request.message.nlmsg_type = type;
        request.message.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        request.message.nlmsg_seq = ++sequence_;
        request.header = header;
        if (::send(fd_, &request, sizeof request, 0) != ssize_t(sizeof request))
            return false;
        // A dump comes in parts of at most a page or two each; no list of interfaces is endless.
        for (int part = 0; part < MaxParts; ++part) {
            const ssize_t got = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
            // Zero, an error and the one-second timeout all end the dump as failed, whatever
            // messages were already handed out.
            if (got <= 0)
                return false;
            auto length = unsigned(got);
            for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer_.data()); NLMSG_OK(message, length);
                 message = NLMSG_NEXT(message, length)) {
                // A dump that ended early can leave parts of its answer in the socket; their older
                // number keeps them out of this one.
                if (message->nlmsg_seq != sequence_)
                    continue;
                // Only this closing message shows that the answer is whole; running out of parts
                // does not count.
                if (message->nlmsg_type == NLMSG_DONE)
                    return true;
                if (message->nlmsg_type == NLMSG_ERROR)
                    return false;
                each(message);
            }
        }
        return false;
    }

private:
    static constexpr int MaxParts = 4096;
    int fd_;
    std::uint32_t sequence_ = 0;
    // Room for the largest part the kernel makes of a dump.
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
};

// The attributes after a message's fixed header, by type; each only the first time it comes.
template <typename Header>
std::array<const rtattr*, 64> Attributes(const nlmsghdr* message, const Header* header)
{
    std::array<const rtattr*, 64> found{};
    // Signed, since RTA_NEXT takes off the padded size and may step below zero after the last
    // attribute, which RTA_OK then refuses. A link message of 100 bytes leaves 100 - 32 = 68 for
    // attributes.
    auto length = int(message->nlmsg_len) - int(NLMSG_LENGTH(sizeof *header));
    for (auto* attribute = reinterpret_cast<const rtattr*>(reinterpret_cast<const char*>(header)
                                                          + NLMSG_ALIGN(sizeof *header));
         RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        // The top bits of the type field are flags, such as the one for nested content; left in,
        // they would push the type past the table.
        const unsigned type = attribute->rta_type & NLA_TYPE_MASK;
        if (type < found.size() && !found[type])
            found[type] = attribute;
    }
    return found;
}

// Ends at the first zero byte or at the payload's end, so an unterminated value is not read past:
// "eth0" with its terminator is a payload of 5 and a text of 4.
std::string_view Text(const rtattr* attribute)
{
    if (!attribute)
        return {};
    const auto* data = static_cast<const char*>(RTA_DATA(attribute));
    return {data, strnlen(data, RTA_PAYLOAD(attribute))};
}

// Gives 0 for an absent or too short attribute, so a caller that must tell absent from zero tests
// the pointer first. The bytes come as they stand in the message: addresses still need ntohl,
// indexes and metrics do not.
std::uint32_t Number(const rtattr* attribute)
{
    std::uint32_t value = 0;
    if (attribute && RTA_PAYLOAD(attribute) >= sizeof value)
        std::memcpy(&value, RTA_DATA(attribute), sizeof value);
    return value;
}

// The driver kind of a link ("bridge", "veth", "wireguard"); empty for hardware.
std::string_view LinkKind(const rtattr* linkInfo)
{
    if (!linkInfo)
        return {};
    auto length = int(RTA_PAYLOAD(linkInfo));
    for (auto* attribute = static_cast<const rtattr*>(RTA_DATA(linkInfo)); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == IFLA_INFO_KIND)
            return Text(attribute);
    }
    return {};
}

// The order of the tests decides. Flags and link type come before the driver, so a WireGuard link,
// which has a driver name but type ARPHRD_NONE, is PointToPoint, while one end of a veth pair
// passes those tests and falls through to Virtual.
InterfaceKind KindOf(unsigned flags, unsigned short type, std::string_view driver)
{
    if (flags & IFF_LOOPBACK)
        return InterfaceKind::Loopback;
    if ((flags & IFF_POINTOPOINT) || type == ARPHRD_NONE || type == ARPHRD_PPP || type == ARPHRD_TUNNEL
        || type == ARPHRD_IPGRE || type == ARPHRD_SIT)
        return InterfaceKind::PointToPoint;
    if (driver.empty())
        return InterfaceKind::Physical;
    if (driver == "bridge")
        return InterfaceKind::Bridge;
    // Links stacked on a wire of their own carry that wire's network.
    constexpr std::array<std::string_view, 6> OnHardware{"vlan", "bond", "team", "macvlan", "ipvlan", "macsec"};
    if (std::find(OnHardware.begin(), OnHardware.end(), driver) != OnHardware.end())
        return InterfaceKind::Physical;
    return InterfaceKind::Virtual;
}

struct Link {
    NetworkInterface interface;
    unsigned master = 0; // the bridge it is a port of
    std::optional<std::uint32_t> gateway; // of its default route, host order
};

// Has to run before the other two readers: it alone adds links, and they drop whatever names an
// index not found here.
bool ReadLinks(RoutingSocket& kernel, std::vector<Link>& links)
{
    ifinfomsg all{};
    all.ifi_family = AF_UNSPEC;
    return kernel.Dump(RTM_GETLINK, all, [&links](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWLINK)
            return;
        const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
        const auto attributes = Attributes(message, info);
        Link link;
        NetworkInterface& interface = link.interface;
        interface.name = std::string(Text(attributes[IFLA_IFNAME]));
        interface.index = unsigned(info->ifi_index);
        interface.up = (info->ifi_flags & IFF_UP) != 0;
        interface.carrier = (info->ifi_flags & IFF_LOWER_UP) != 0;
        interface.broadcast = (info->ifi_flags & IFF_BROADCAST) != 0;
        interface.kind = KindOf(info->ifi_flags, info->ifi_type, LinkKind(attributes[IFLA_LINKINFO]));
        link.master = Number(attributes[IFLA_MASTER]);
        links.push_back(std::move(link));
    });
}

// The pointer lasts until the vector grows. Null for an interface that appeared after the links
// were read, or for index 0, which the kernel gives to none.
Link* Find(std::vector<Link>& links, unsigned index)
{
    const auto found = std::find_if(links.begin(), links.end(), [index](const Link& link) {
        return link.interface.index == index;
    });
    return found == links.end() ? nullptr : &*found;
}

bool ReadAddresses(RoutingSocket& kernel, std::vector<Link>& links)
{
    ifaddrmsg all{};
    all.ifa_family = AF_INET;
    return kernel.Dump(RTM_GETADDR, all, [&links](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWADDR)
            return;
        const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(message));
        const auto attributes = Attributes(message, info);
        // On a point-to-point link IFA_ADDRESS is the far end's; IFA_LOCAL is always this host's.
        const rtattr* own = attributes[IFA_LOCAL] ? attributes[IFA_LOCAL] : attributes[IFA_ADDRESS];
        Link* link = Find(links, info->ifa_index);
        if (info->ifa_family != AF_INET || !own || !link)
            return;
        link->interface.addresses.push_back(
            {ntohl(Number(own)), info->ifa_prefixlen, (info->ifa_flags & IFA_F_SECONDARY) != 0});
    });
}

bool ReadDefaultRoutes(RoutingSocket& kernel, std::vector<Link>& links)
{
    rtmsg all{};
    all.rtm_family = AF_INET;
    return kernel.Dump(RTM_GETROUTE, all, [&links](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWROUTE)
            return;
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
        const auto attributes = Attributes(message, route);
        // rtm_table has only 8 bits, so the attribute, which holds the full table number, goes
        // first.
        const unsigned table = attributes[RTA_TABLE] ? Number(attributes[RTA_TABLE]) : route->rtm_table;
        if (route->rtm_family != AF_INET || route->rtm_dst_len != 0 || route->rtm_type != RTN_UNICAST
            || table != RT_TABLE_MAIN)
            return;
        Link* link = Find(links, Number(attributes[RTA_OIF]));
        if (!link)
            return;
        DefaultRoute found{Number(attributes[RTA_PRIORITY]), std::nullopt};
        if (attributes[RTA_PREFSRC])
            found.preferredSource = ntohl(Number(attributes[RTA_PREFSRC]));
        auto& held = link->interface.defaultRoute;
        // Strictly lower, so of equal metrics the first stays: 600 then 100 leaves 100, and a
        // second 100 changes nothing. The gateway is replaced along with the route, even by
        // nothing, so that it never belongs to a route that lost.
        if (!held || found.metric < held->metric) {
            held = found;
            link->gateway = attributes[RTA_GATEWAY] ? std::optional(ntohl(Number(attributes[RTA_GATEWAY])))
                                                    : std::nullopt;
        }
    });
}

// Without a source of its own, a route through a gateway leaves from the primary address
// of the gateway's network, as the kernel picks it.
void TakeGatewaysSource(Link& link)
{
    auto& route = link.interface.defaultRoute;
    if (!route || route->preferredSource || !link.gateway)
        return;
    for (const InterfaceAddress& entry : link.interface.addresses) {
        const LocalNetwork network{{}, 0, entry.address, entry.prefixLength};
        if (!entry.secondary && network.Reaches(*link.gateway)) {
            route->preferredSource = entry.address;
            return;
        }
    }
}

} // namespace

std::vector<NetworkInterface> InterfaceList()
{
    RoutingSocket kernel;
    std::vector<Link> links;
    // Read left to right, stopping at the first failure; a partial list is dropped rather than
    // returned.
    if (!kernel.Valid() || !ReadLinks(kernel, links) || !ReadAddresses(kernel, links) || !ReadDefaultRoutes(kernel, links))
        return {};
    for (Link& link : links)
        TakeGatewaysSource(link);
    // A bridge with hardware among its ports is that hardware's network, bridged.
    for (const Link& port : links) {
        // Bonds have ports too, hence the test of the master's kind. A bridge over eth0 turns
        // Physical; one with only veth ports stays Bridge.
        Link* bridge = port.master ? Find(links, port.master) : nullptr;
        if (bridge && bridge->interface.kind == InterfaceKind::Bridge && port.interface.kind == InterfaceKind::Physical)
            bridge->interface.kind = InterfaceKind::Physical;
    }
    std::vector<NetworkInterface> interfaces;
    interfaces.reserve(links.size());
    for (Link& link : links)
        interfaces.push_back(std::move(link.interface));
    return interfaces;
}

} // namespace subnetchat::linux_qt
