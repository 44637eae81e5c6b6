/*
 * Checks how the local network is chosen from the host's interfaces, which hosts that network
 * reaches, and which addresses count as the host's own. Small builders make interfaces that are
 * usable by default, and each row changes only what it is about. The choice first drops interfaces
 * and addresses that cannot serve, then ranks those left, then picks one address. The chosen
 * address and prefix length are what the reach test later works from.
 */
#include "net/local_network.h"

#include "net/address_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace subnetchat {
namespace {

// The text must be a valid address, because the parsed optional is dereferenced without a test.
InterfaceAddress Address(const char* text, int prefixLength, bool secondary = false)
{
    return {*ParseIPv4(text), prefixLength, secondary};
}

// Builds an interface that passes the up, carrier and broadcast conditions and has no default
// route. Rows take away one condition with With or add a route with Routed.
NetworkInterface Lan(const char* name, unsigned index, std::vector<InterfaceAddress> addresses,
                     InterfaceKind kind = InterfaceKind::Physical)
{
    return {name, index, true, true, true, kind, std::move(addresses), std::nullopt};
}

// Gives a copy of the interface a default route. Without a preferred source the route names none,
// and the choice falls back to the interface's own addresses.
NetworkInterface Routed(NetworkInterface interface, std::uint32_t metric = 100,
                        std::optional<const char*> preferredSource = std::nullopt)
{
    interface.defaultRoute = DefaultRoute{metric, preferredSource ? ParseIPv4(*preferredSource) : std::nullopt};
    return interface;
}

// Works on a copy, so the shared constants below stay as they are for the other rows. The change
// is a plain function pointer, so a lambda passed here cannot capture anything.
NetworkInterface With(NetworkInterface interface, void (*change)(NetworkInterface&))
{
    change(interface);
    return interface;
}

// A full tunnel as Linux shows it: a point-to-point link without broadcast holding 0/0.
const NetworkInterface Tunnel = Routed({"tun0", 9, true, true, false, InterfaceKind::PointToPoint,
                                        {Address("10.8.0.2", 24)}, std::nullopt},
                                       0);
// And as Wine shows one: an Ethernet-like adapter with a /32.
const NetworkInterface TunnelAsEthernet = Routed(Lan("tun0", 9, {Address("10.8.0.2", 32)}), 0);

// These have no default route, so a row that lists them bare tests the ranking by kind and name.
// Their kinds differ on purpose of that ranking: two physical, one bridge, one virtual.
const NetworkInterface Eth0 = Lan("eth0", 2, {Address("192.168.1.10", 24)});
const NetworkInterface Wlan0 = Lan("wlan0", 3, {Address("10.77.4.20", 24)});
const NetworkInterface Docker0 = Lan("docker0", 4, {Address("172.17.0.1", 16)}, InterfaceKind::Bridge);
const NetworkInterface Veth0 = Lan("veth0", 5, {Address("10.77.9.2", 24)}, InterfaceKind::Virtual);

struct ChoiceCase {
    const char* name;
    std::vector<NetworkInterface> interfaces;
    // Empty when no interface can serve as the LAN.
    std::optional<LocalNetwork> chosen;
};

class ChooseLocalNetworkTest : public ::testing::TestWithParam<ChoiceCase> {};

// Fitness comes before rank: a default route does not save an interface that is down or has no
// carrier. Among the fit ones, a default route wins, and the lowest metric among several; only
// without one do kind and then name decide.
TEST_P(ChooseLocalNetworkTest, choosesTheLanByTheRule)
{
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(ChooseLocalNetwork(c.interfaces), c.chosen);
}

// Builds the expected network in the same order as its fields: interface name, index, address and
// prefix length.
LocalNetwork On(const char* name, unsigned index, const char* address, int prefixLength)
{
    return {name, index, *ParseIPv4(address), prefixLength};
}

INSTANTIATE_TEST_SUITE_P(Interfaces, ChooseLocalNetworkTest,
    ::testing::Values(
        ChoiceCase{"oneLan", {Eth0}, On("eth0", 2, "192.168.1.10", 24)},
        ChoiceCase{"nothingAtAll", {}, std::nullopt},
        ChoiceCase{"loopbackOnly",
                   {Lan("lo", 1, {Address("127.0.0.1", 8)}, InterfaceKind::Loopback)}, std::nullopt},
        // A tunnel holding the default route is never the LAN, however it looks.
        ChoiceCase{"fullTunnel", {Tunnel, Eth0}, On("eth0", 2, "192.168.1.10", 24)},
        ChoiceCase{"fullTunnelOnly", {Tunnel}, std::nullopt},
        ChoiceCase{"tunnelAsEthernetWithSlash32", {TunnelAsEthernet, Eth0}, On("eth0", 2, "192.168.1.10", 24)},
        ChoiceCase{"tunnelOffTheLanRoute", {Tunnel, Routed(Wlan0), Eth0}, On("wlan0", 3, "10.77.4.20", 24)},
        ChoiceCase{"defaultRouteWinsOverOrderAndName", {Eth0, Routed(Wlan0)}, On("wlan0", 3, "10.77.4.20", 24)},
        ChoiceCase{"lowestMetricWins", {Routed(Eth0, 600), Routed(Wlan0, 100)}, On("wlan0", 3, "10.77.4.20", 24)},
        ChoiceCase{"routeOnABridgeWithHardwareInIt",
                   {Eth0, Routed(Lan("br0", 6, {Address("10.77.5.3", 24)}, InterfaceKind::Bridge))},
                   On("br0", 6, "10.77.5.3", 24)},
        // Carrier, up and broadcast: without any of them the interface is passed over.
        ChoiceCase{"cablePulledOnTheRoutedOne",
                   {With(Routed(Eth0), [](NetworkInterface& i) { i.carrier = false; }), Wlan0},
                   On("wlan0", 3, "10.77.4.20", 24)},
        ChoiceCase{"cablePulledAndNothingElse",
                   {With(Routed(Eth0), [](NetworkInterface& i) { i.carrier = false; })}, std::nullopt},
        ChoiceCase{"down", {With(Eth0, [](NetworkInterface& i) { i.up = false; })}, std::nullopt},
        ChoiceCase{"noBroadcast", {With(Eth0, [](NetworkInterface& i) { i.broadcast = false; })}, std::nullopt},
        ChoiceCase{"noAddress", {With(Eth0, [](NetworkInterface& i) { i.addresses.clear(); })}, std::nullopt},
        ChoiceCase{"slash32", {Lan("eth0", 2, {Address("192.168.1.10", 32)})}, std::nullopt},
        ChoiceCase{"slash31", {Lan("eth0", 2, {Address("192.168.1.10", 31)})}, std::nullopt},
        ChoiceCase{"slash30", {Lan("eth0", 2, {Address("192.168.1.10", 30)})}, On("eth0", 2, "192.168.1.10", 30)},
        ChoiceCase{"slash25KeepsItsPrefix", {Routed(Lan("eth0", 2, {Address("10.77.6.10", 25)}))},
                   On("eth0", 2, "10.77.6.10", 25)},
        ChoiceCase{"slash8", {Lan("eth0", 2, {Address("10.1.2.3", 8)})}, On("eth0", 2, "10.1.2.3", 8)},
        ChoiceCase{"slash32BesideAUsableAddress",
                   {Lan("eth0", 2, {Address("192.168.1.99", 32), Address("192.168.1.10", 24)})},
                   On("eth0", 2, "192.168.1.10", 24)},
        // Within one interface: the route's preferred source, else the first primary.
        ChoiceCase{"preferredSource",
                   {Routed(Lan("eth0", 2, {Address("192.168.1.10", 24), Address("10.77.7.5", 24)}), 100,
                           "10.77.7.5")},
                   On("eth0", 2, "10.77.7.5", 24)},
        ChoiceCase{"preferredSourceOfAnotherInterface",
                   {Routed(Eth0, 100, "10.77.4.20"), Lan("wlan0", 3, {Address("10.77.4.20", 24)})},
                   On("eth0", 2, "192.168.1.10", 24)},
        ChoiceCase{"secondaryListedFirst",
                   {Lan("eth0", 2, {Address("192.168.1.77", 24, true), Address("192.168.1.10", 24)})},
                   On("eth0", 2, "192.168.1.10", 24)},
        ChoiceCase{"twoPrimariesFirstWins",
                   {Lan("eth0", 2, {Address("192.168.1.10", 24), Address("10.77.7.5", 24)})},
                   On("eth0", 2, "192.168.1.10", 24)},
        // Without a default route: hardware, then virtual links, then bridges, then by name.
        ChoiceCase{"bridgeListedFirst", {Docker0, Eth0}, On("eth0", 2, "192.168.1.10", 24)},
        ChoiceCase{"virtualBeforeBridge", {Docker0, Veth0}, On("veth0", 5, "10.77.9.2", 24)},
        ChoiceCase{"hardwareBeforeVirtual", {Veth0, Wlan0}, On("wlan0", 3, "10.77.4.20", 24)},
        ChoiceCase{"bridgeAlone", {Docker0}, On("docker0", 4, "172.17.0.1", 16)},
        ChoiceCase{"byNameNotByOrderOrNumber",
                   {Lan("eth1", 2, {Address("10.77.2.1", 24)}), Lan("eth0", 7, {Address("10.77.1.1", 24)})},
                   On("eth0", 7, "10.77.1.1", 24)},
        ChoiceCase{"defaultRouteOnAnInterfaceDown",
                   {With(Routed(Eth0), [](NetworkInterface& i) { i.up = false; }), Docker0},
                   On("docker0", 4, "172.17.0.1", 16)}),
    [](const auto& row) { return std::string(row.param.name); });

// One host address with its prefix, and a destination that must or must not lie among the hosts of
// that network.
struct ReachCase {
    const char* name;
    const char* address;
    int prefixLength;
    const char* destination;
    bool reached;
};

class ReachesTest : public ::testing::TestWithParam<ReachCase> {};

// A destination is reached when it shares the network bits and is neither the network address nor
// the broadcast address. The host's own address counts as reached.
TEST_P(ReachesTest, reachesOnlyHostsInsideThePrefix)
{
    const ReachCase& c = GetParam();
    // The name and index are the same for every row, as the expected results turn only on address
    // and prefix length.
    const LocalNetwork network{"eth0", 2, *ParseIPv4(c.address), c.prefixLength};
    EXPECT_EQ(network.Reaches(*ParseIPv4(c.destination)), c.reached);
}

INSTANTIATE_TEST_SUITE_P(Destinations, ReachesTest,
    ::testing::Values(
        ReachCase{"slash24First", "192.168.1.10", 24, "192.168.1.1", true},
        ReachCase{"slash24Last", "192.168.1.10", 24, "192.168.1.254", true},
        ReachCase{"slash24Itself", "192.168.1.10", 24, "192.168.1.10", true},
        ReachCase{"slash24NetworkAddress", "192.168.1.10", 24, "192.168.1.0", false},
        ReachCase{"slash24Broadcast", "192.168.1.10", 24, "192.168.1.255", false},
        ReachCase{"slash24NeighbourNetwork", "192.168.1.10", 24, "192.168.2.1", false},
        ReachCase{"lowerSlash25Inside", "10.77.6.10", 25, "10.77.6.126", true},
        ReachCase{"lowerSlash25Broadcast", "10.77.6.10", 25, "10.77.6.127", false},
        ReachCase{"lowerSlash25OtherHalf", "10.77.6.10", 25, "10.77.6.129", false},
        ReachCase{"upperSlash25NetworkAddress", "10.77.6.200", 25, "10.77.6.128", false},
        ReachCase{"upperSlash25Inside", "10.77.6.200", 25, "10.77.6.129", true},
        ReachCase{"upperSlash25OtherHalf", "10.77.6.200", 25, "10.77.6.1", false},
        ReachCase{"slash30Host", "10.77.6.5", 30, "10.77.6.6", true},
        ReachCase{"slash30Broadcast", "10.77.6.5", 30, "10.77.6.7", false},
        ReachCase{"slash16AnyOfIts24s", "172.17.0.1", 16, "172.17.0.254", true},
        ReachCase{"slash16Outside", "172.17.0.1", 16, "172.18.0.1", false}),
    [](const auto& row) { return std::string(row.param.name); });

// Unlike the choice of a LAN, this list leaves out neither interfaces that are down, nor secondary
// addresses, nor tunnels.
TEST(AllAddresses, listsEveryAddressUpOrDownButLoopbackInOrder)
{
    const std::vector<NetworkInterface> interfaces{
        Lan("lo", 1, {Address("127.0.0.1", 8)}, InterfaceKind::Loopback),
        With(Eth0, [](NetworkInterface& i) { i.up = false; }),
        Lan("wlan0", 3, {Address("10.77.4.20", 24), Address("10.77.4.21", 24, true)}),
        Tunnel,
    };
    // Interfaces keep their given order, and the addresses of one interface keep theirs, so both
    // of wlan0's come between those of eth0 and tun0.
    EXPECT_EQ(AllAddresses(interfaces), (std::vector<std::uint32_t>{*ParseIPv4("192.168.1.10"), *ParseIPv4("10.77.4.20"),
                                                                     *ParseIPv4("10.77.4.21"), *ParseIPv4("10.8.0.2")}));
    EXPECT_TRUE(AllAddresses({}).empty());
}

} // namespace
} // namespace subnetchat
