// What the Windows endpoint makes of the adapter API's tables: hand-made tables for the
// kinds of adapters real computers have, and the live tables of the namespace it runs in.
#include "net/win32/network_interfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace subnetchat::win32 {
namespace {

// Packs the octets in host byte order, the first one highest: Ip(10, 77, 0, 10) is 0x0A4D000A.
// Expected values are compared in this form, while Socket and Route turn it into network order
// with htonl.
constexpr std::uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return a << 24 | b << 16 | c << 8 | d;
}

struct Address {
    std::uint32_t address;
    int prefixLength;
    NL_DAD_STATE state = IpDadStatePreferred;
};

// The defaults make an ordinary Ethernet adapter that is up, with the same index 2 that most rows
// below use, so a case names just what differs. Designated initializers must follow the order of
// these fields.
struct Adapter {
    NET_IFINDEX index = 2;
    IFTYPE type = IF_TYPE_ETHERNET_CSMACD;
    IF_OPER_STATUS status = IfOperStatusUp;
    std::vector<Address> addresses;
    ULONG metric = 25; // the interface's own
    std::wstring name = L"Ethernet";
};

// The system's linked lists and tables, built from plain descriptions and kept alive.
class Tables {
public:
    // The returned list points into this object, so Tables must outlive each use of it, and a
    // second call overwrites the adapters of the first.
    const IP_ADAPTER_ADDRESSES* Adapters(const std::vector<Adapter>& list)
    {
        // Sized once before the loop, because the loop stores pointers to the elements; growing
        // the vector along the way could move them and leave Next dangling. The zeroed entries
        // also supply the null pointers that end the lists.
        adapters_.assign(list.size(), IP_ADAPTER_ADDRESSES{});
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Adapter& from = list[i];
            IP_ADAPTER_ADDRESSES& to = adapters_[i];
            to.IfIndex = from.index;
            to.IfType = from.type;
            to.OperStatus = from.status;
            to.Ipv4Metric = from.metric;
            // The structure wants a writable, terminated string that lives on, hence the copy. An
            // empty name becomes a pointer to a bare terminator, not a null pointer.
            to.FriendlyName = names_.emplace_back(from.name).data();
            to.AdapterName = const_cast<char*>("{adapter}");
            // Points at the link to fill next: first the adapter's head, then the Next of the
            // entry just added. That keeps the order of the description, and an adapter without
            // addresses keeps its null head.
            IP_ADAPTER_UNICAST_ADDRESS** next = &to.FirstUnicastAddress;
            for (const Address& address : from.addresses) {
                IP_ADAPTER_UNICAST_ADDRESS& unicast = unicasts_.emplace_back();
                unicast.Address = Socket(address.address);
                unicast.OnLinkPrefixLength = UINT8(address.prefixLength);
                unicast.DadState = address.state;
                *next = &unicast;
                next = &unicast.Next;
            }
            // The last adapter keeps the null Next it was zeroed with, which ends the list.
            if (i + 1 < list.size())
                to.Next = &adapters_[i + 1];
        }
        // No adapters at all is a null list, not a pointer to an empty one.
        return adapters_.empty() ? nullptr : adapters_.data();
    }

    // An IPv6 address first on the adapter, where Windows may list one.
    void PutIpv6First(std::size_t adapter)
    {
        // Works on a list that Adapters has already built, and changes it in place, so a pointer
        // handed out earlier sees the new entry too. The adapter index is not checked.
        IP_ADAPTER_UNICAST_ADDRESS& unicast = unicasts_.emplace_back();
        sockaddr_in6& ipv6 = ipv6_.emplace_back();
        ipv6.sin6_family = AF_INET6;
        unicast.Address = {reinterpret_cast<sockaddr*>(&ipv6), int(sizeof ipv6)};
        unicast.OnLinkPrefixLength = 64;
        unicast.DadState = IpDadStatePreferred;
        // The old head is linked behind the new entry before the head is replaced; the other way
        // round the IPv4 addresses would be lost.
        unicast.Next = adapters_[adapter].FirstUnicastAddress;
        adapters_[adapter].FirstUnicastAddress = &unicast;
    }

private:
    SOCKET_ADDRESS Socket(std::uint32_t address)
    {
        // SOCKET_ADDRESS holds just a pointer and a length, so the address itself needs a place
        // that stays put for as long as the list is read.
        sockaddr_in& ipv4 = ipv4_.emplace_back();
        ipv4.sin_family = AF_INET;
        ipv4.sin_addr.s_addr = htonl(address);
        return {reinterpret_cast<sockaddr*>(&ipv4), int(sizeof ipv4)};
    }

    std::vector<IP_ADAPTER_ADDRESSES> adapters_;
    // Deques: what is pointed to stays where it is as more is added.
    std::deque<IP_ADAPTER_UNICAST_ADDRESS> unicasts_;
    std::deque<sockaddr_in> ipv4_;
    std::deque<sockaddr_in6> ipv6_;
    std::deque<std::wstring> names_;
};

// The defaults describe a connected hardware interface, switched on and carrying no tunnel. The
// index is what ties a row to an adapter.
MIB_IF_ROW2 Row(NET_IFINDEX index, NET_IF_MEDIA_CONNECT_STATE media = MediaConnectStateConnected,
                bool hardware = true, NET_IF_ADMIN_STATUS admin = NET_IF_ADMIN_STATUS_UP,
                TUNNEL_TYPE tunnel = TUNNEL_TYPE_NONE)
{
    MIB_IF_ROW2 row{};
    row.InterfaceIndex = index;
    row.MediaConnectState = media;
    row.AdminStatus = admin;
    row.TunnelType = tunnel;
    row.InterfaceAndOperStatusFlags.HardwareInterface = hardware;
    return row;
}

// Takes the prefix and next hop in host order. A next hop of 0 stands for a destination that is on
// the link itself, with no gateway.
MIB_IPFORWARD_ROW2 Route(std::uint32_t prefix, int length, NET_IFINDEX index, std::uint32_t nextHop = 0,
                         ULONG metric = 0)
{
    MIB_IPFORWARD_ROW2 route{};
    route.DestinationPrefix.Prefix.Ipv4.sin_family = AF_INET;
    route.DestinationPrefix.Prefix.Ipv4.sin_addr.s_addr = htonl(prefix);
    route.DestinationPrefix.PrefixLength = UINT8(length);
    route.NextHop.Ipv4.sin_family = AF_INET;
    route.NextHop.Ipv4.sin_addr.s_addr = htonl(nextHop);
    route.InterfaceIndex = index;
    route.Metric = metric;
    return route;
}

// One adapter in, one interface out: what it is, whether it is up and connected.
struct KindCase {
    const char* name;
    Adapter adapter;
    std::vector<MIB_IF_ROW2> rows;
    // Given in this order in each case below, just before the kind.
    bool up, carrier, broadcast;
    InterfaceKind kind;
};

TEST(NetworkInterfaces, EachKindOfAdapter)
{
    const Address lan{Ip(10, 77, 0, 10), 24};
    // Up follows the administrative state: a pulled cable leaves the interface up without a
    // carrier, even when its operational status is down, and just the switched-off case expects up
    // to be false. Row(7) matches no adapter here, so that case shows what is assumed without a
    // row. A tunnel type in the row makes even an Ethernet adapter point-to-point, yet it still
    // counts as broadcast.
    const std::vector<KindCase> cases = {
        {"Ethernet with its cable in", {.addresses = {lan}}, {Row(2)}, true, true, true, InterfaceKind::Physical},
        {"Wi-Fi", {.type = IF_TYPE_IEEE80211, .addresses = {lan}}, {Row(2)}, true, true, true,
         InterfaceKind::Physical},
        // Windows says so in the status; Wine reports every interface up and tells a
        // missing carrier by the media state alone.
        {"a pulled cable, as Windows reports it", {.status = IfOperStatusDown, .addresses = {lan}},
         {Row(2, MediaConnectStateDisconnected)}, true, false, true, InterfaceKind::Physical},
        {"a pulled cable, as Wine reports it", {.addresses = {lan}}, {Row(2, MediaConnectStateDisconnected)}, true,
         false, true, InterfaceKind::Physical},
        {"a cable not yet connected", {.status = IfOperStatusLowerLayerDown, .addresses = {lan}}, {Row(2)}, true,
         false, true, InterfaceKind::Physical},
        {"switched off", {.status = IfOperStatusDown, .addresses = {lan}},
         {Row(2, MediaConnectStateUnknown, true, NET_IF_ADMIN_STATUS_DOWN)}, false, false, true,
         InterfaceKind::Physical},
        {"a media state nobody knows", {.addresses = {lan}}, {Row(2, MediaConnectStateUnknown)}, true, true, true,
         InterfaceKind::Physical},
        {"no row in the interface table", {.addresses = {lan}}, {Row(7)}, true, true, true, InterfaceKind::Physical},
        {"a TAP adapter or a virtual machine's switch port", {.addresses = {lan}},
         {Row(2, MediaConnectStateConnected, false)}, true, true, true, InterfaceKind::Virtual},
        {"a tun device, as Wine shows it", {.type = IF_TYPE_OTHER, .addresses = {lan}}, {Row(2)}, true, true, false,
         InterfaceKind::PointToPoint},
        {"Wintun or WireGuard", {.type = IF_TYPE_PROP_VIRTUAL, .addresses = {lan}},
         {Row(2, MediaConnectStateConnected, false)}, true, true, false, InterfaceKind::PointToPoint},
        {"PPP", {.type = IF_TYPE_PPP, .addresses = {lan}}, {Row(2)}, true, true, false, InterfaceKind::PointToPoint},
        {"an IP tunnel", {.type = IF_TYPE_TUNNEL, .addresses = {lan}},
         {Row(2, MediaConnectStateConnected, false, NET_IF_ADMIN_STATUS_UP, TUNNEL_TYPE_TEREDO)}, true, true, false,
         InterfaceKind::PointToPoint},
        {"Ethernet carrying a tunnel", {.addresses = {lan}},
         {Row(2, MediaConnectStateConnected, true, NET_IF_ADMIN_STATUS_UP, TUNNEL_TYPE_IPHTTPS)}, true, true, true,
         InterfaceKind::PointToPoint},
        {"loopback", {.index = 1, .type = IF_TYPE_SOFTWARE_LOOPBACK, .addresses = {{Ip(127, 0, 0, 1), 8}}},
         {Row(1, MediaConnectStateConnected, false)}, true, true, false, InterfaceKind::Loopback},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh tables for each case, and neither routes nor a source lookup, so the result rests
        // on the adapter and its rows alone.
        Tables tables;
        const auto found = InterfacesFrom(tables.Adapters({c.adapter}), c.rows, {}, {});
        // Asserted, not expected, because the lines after it read found[0].
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].up, c.up);
        EXPECT_EQ(found[0].carrier, c.carrier);
        EXPECT_EQ(found[0].broadcast, c.broadcast);
        EXPECT_EQ(found[0].kind, c.kind);
        EXPECT_EQ(found[0].index, c.adapter.index);
    }
}

TEST(NetworkInterfaces, AddressesInTheSystemsOrderWithTheirPrefixes)
{
    Tables tables;
    const auto* adapters = tables.Adapters({{.addresses = {
                                                 {Ip(10, 77, 0, 10), 25},
                                                 {Ip(10, 77, 1, 10), 24},
                                                 {Ip(10, 77, 0, 20), 25}, // beside the first: secondary
                                                 {Ip(10, 77, 0, 200), 25}, // the other half: a network of its own
                                                 {Ip(10, 77, 2, 1), 24, IpDadStateTentative},
                                                 {Ip(10, 77, 3, 1), 24, IpDadStateDuplicate},
                                                 {Ip(10, 77, 4, 1), 24, IpDadStateDeprecated},
                                                 {Ip(10, 77, 5, 1), 40}, // no prefix is longer than 32
                                             }}});
    // The IPv6 entry goes in ahead of the others to show that it is passed over without ending the
    // walk or shifting the IPv4 order.
    tables.PutIpv6First(0);
    const auto found = InterfacesFrom(adapters, {}, {}, {});
    ASSERT_EQ(found.size(), 1u);
    struct Expected {
        std::uint32_t address;
        int prefixLength;
        bool secondary;
    };
    const std::vector<Expected> expected = {
        {Ip(10, 77, 0, 10), 25, false}, {Ip(10, 77, 1, 10), 24, false}, {Ip(10, 77, 0, 20), 25, true},
        {Ip(10, 77, 0, 200), 25, false}, {Ip(10, 77, 4, 1), 24, false}, {Ip(10, 77, 5, 1), 32, false},
    };
    // The sizes must agree before the loop, which indexes both lists and would not notice extra
    // entries.
    ASSERT_EQ(found[0].addresses.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(found[0].addresses[i].address, expected[i].address);
        EXPECT_EQ(found[0].addresses[i].prefixLength, expected[i].prefixLength);
        EXPECT_EQ(found[0].addresses[i].secondary, expected[i].secondary);
    }
}

TEST(NetworkInterfaces, OnlyTheZeroRouteIsTheDefaultRoute)
{
    // A full-tunnel VPN's two halves beside the LAN's own 0.0.0.0/0.
    Tables tables;
    const auto* adapters = tables.Adapters({
        {.index = 2, .addresses = {{Ip(10, 77, 0, 10), 24}}, .metric = 25},
        {.index = 3, .type = IF_TYPE_PROP_VIRTUAL, .addresses = {{Ip(10, 77, 251, 2), 24}}, .metric = 5,
         .name = L"VPN"},
        {.index = 4, .addresses = {{Ip(10, 77, 9, 10), 24}}, .name = L"Ethernet 2"},
    });
    // The first half route has the same zero address bits as a default route, so its length of 1
    // is all that tells them apart. Interface 2 has two real default routes, the dearer one listed
    // first, so taking the first one found would fail the test.
    const std::vector<MIB_IPFORWARD_ROW2> routes = {
        Route(Ip(0, 0, 0, 0), 1, 3),
        Route(Ip(128, 0, 0, 0), 1, 3),
        Route(Ip(10, 77, 0, 0), 24, 2),
        Route(Ip(0, 0, 0, 0), 0, 2, Ip(10, 77, 0, 254), 300),
        Route(Ip(0, 0, 0, 0), 0, 2, Ip(10, 77, 0, 1), 10),
        Route(Ip(10, 77, 9, 0), 24, 4),
    };
    // Records each question put to the lookup. The lookup gives the same answer whatever it is
    // asked, so a wrong interface or gateway would show up here and not in the preferred source.
    std::vector<std::pair<NET_IFINDEX, std::uint32_t>> asked;
    const SourceLookup source = [&](NET_IFINDEX index, std::uint32_t destination) -> std::optional<std::uint32_t> {
        asked.emplace_back(index, destination);
        return Ip(10, 77, 0, 10);
    };
    const auto found = InterfacesFrom(adapters, {}, routes, source);
    ASSERT_EQ(found.size(), 3u);
    ASSERT_TRUE(found[0].defaultRoute);
    // 10 + 25 = 35 wins over 300 + 25 = 325 by way of the other gateway.
    EXPECT_EQ(found[0].defaultRoute->metric, 10u + 25u); // the route's and the interface's
    EXPECT_EQ(found[0].defaultRoute->preferredSource, Ip(10, 77, 0, 10));
    EXPECT_FALSE(found[1].defaultRoute);
    EXPECT_FALSE(found[2].defaultRoute);
    // The source Windows would use to reach that route's gateway, on that interface.
    EXPECT_EQ(asked, (std::vector<std::pair<NET_IFINDEX, std::uint32_t>>{{2, Ip(10, 77, 0, 1)}}));
    EXPECT_EQ(found[1].name, "VPN");
}

TEST(NetworkInterfaces, TheSourceIsUnknownWhenWindowsCannotSay)
{
    Tables tables;
    const auto* adapters = tables.Adapters({{.addresses = {{Ip(10, 77, 0, 10), 24}}}});
    const std::vector<MIB_IPFORWARD_ROW2> routes = {Route(0, 0, 2, Ip(10, 77, 0, 1))};
    const SourceLookup none = [](NET_IFINDEX, std::uint32_t) { return std::optional<std::uint32_t>(); };
    // Two ways of not knowing: a lookup that answers nothing, and an empty one, which would throw
    // std::bad_function_call if it were called. The cast gives both list elements the same type,
    // without which the loop does not compile.
    for (const SourceLookup* lookup : {&none, static_cast<const SourceLookup*>(nullptr)}) {
        const auto found = InterfacesFrom(adapters, {}, routes, lookup ? *lookup : SourceLookup());
        // The default route is still reported; just its source is missing.
        ASSERT_TRUE(found.at(0).defaultRoute);
        EXPECT_FALSE(found[0].defaultRoute->preferredSource);
    }
}

TEST(NetworkInterfaces, TheNameAUserKnows)
{
    Tables tables;
    // Neither adapter has an address, and both must still come out as interfaces.
    const auto* adapters = tables.Adapters({{.index = 2, .addresses = {}, .name = L"Wi-Fi \u0634\u0628\u0643\u0629"},
                                            {.index = 3, .addresses = {}, .name = L""}});
    const auto found = InterfacesFrom(adapters, {}, {}, {});
    ASSERT_EQ(found.size(), 2u);
    // The four Arabic letters become two UTF-8 bytes each: U+0634, for one, is d8 b4.
    EXPECT_EQ(found[0].name, "Wi-Fi \xd8\xb4\xd8\xa8\xd9\x83\xd8\xa9");
    EXPECT_EQ(found[1].name, "{adapter}"); // no friendly name: the system's
    EXPECT_TRUE(InterfacesFrom(nullptr, {}, {}, {}).empty());
}

TEST(NetworkInterfaces, TheSystemsOwnTables)
{
    // The tests run in a namespace of loopback alone.
    IpHelper api;
    ASSERT_TRUE(api.Load());
    ASSERT_TRUE(api.Load()); // once loaded, it stays
    const auto found = ReadInterfaces(api);
    // Looked up by kind and not by position, so the test does not depend on where the system lists
    // loopback.
    const auto loopback = std::find_if(found.begin(), found.end(),
                                       [](const NetworkInterface& i) { return i.kind == InterfaceKind::Loopback; });
    // Without this stop the lines below would dereference the end iterator.
    ASSERT_NE(loopback, found.end());
    ASSERT_FALSE(loopback->addresses.empty());
    EXPECT_EQ(loopback->addresses[0].address, Ip(127, 0, 0, 1));
    EXPECT_EQ(loopback->addresses[0].prefixLength, 8);
    EXPECT_TRUE(loopback->up);
}

} // namespace
} // namespace subnetchat::win32
