#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace subnetchat {

// What kind of link an interface is, as far as choosing the chat's network goes.
enum class InterfaceKind {
    Physical,     // hardware (Ethernet, Wi-Fi), or a bridge that has hardware among its ports
    Virtual,      // no hardware of its own but linked to another host: veth, tap, a guest's adapter
    Bridge,       // a switch this computer runs for its own containers or virtual machines
    PointToPoint, // tun, WireGuard, PPP and other tunnels: never the LAN
    Loopback,
};

// One IPv4 address of an interface.
struct InterfaceAddress {
    std::uint32_t address = 0; // host order
    int prefixLength = 0;      // 0 to 32
    bool secondary = false;    // added beside a primary address of the same network

    friend bool operator==(const InterfaceAddress&, const InterfaceAddress&) = default;
};

// The 0.0.0.0/0 route itself. The pair of /1 routes a VPN adds to win over it is no
// default route.
struct DefaultRoute {
    std::uint32_t metric = 0;                     // lower wins
    std::optional<std::uint32_t> preferredSource; // the source address the route names, host order

    friend bool operator==(const DefaultRoute&, const DefaultRoute&) = default;
};

// One network interface as the system describes it; each platform fills these, and
// ChooseLocalNetwork decides.
struct NetworkInterface {
    std::string name;   // what a user knows it by: "eth0", "Wi-Fi"
    unsigned index = 0; // the system's interface number
    bool up = false;        // switched on
    bool carrier = false;   // a link is there: cable in, Wi-Fi associated
    bool broadcast = false; // can reach every host of its network at once
    InterfaceKind kind = InterfaceKind::Physical;
    std::vector<InterfaceAddress> addresses; // in the system's order
    std::optional<DefaultRoute> defaultRoute; // the best 0.0.0.0/0 route through it, if any

    friend bool operator==(const NetworkInterface&, const NetworkInterface&) = default;
};

// The netmask of a prefix of that many bits, 0 to 32, in host order.
[[nodiscard]] constexpr std::uint32_t PrefixMask(int prefixLength)
{
    return prefixLength <= 0 ? 0 : ~std::uint32_t(0) << (32 - prefixLength);
}

// The network chat lines go to.
struct LocalNetwork {
    std::string interfaceName;
    unsigned interfaceIndex = 0;
    std::uint32_t address = 0; // this computer's, host order
    int prefixLength = 0;

    // Whether destination is a host of this network, one datagram reaches without a
    // router: inside the prefix, and neither its network nor its broadcast address.
    [[nodiscard]] bool Reaches(std::uint32_t destination) const;
    // An address of 169.254.0.0/16, which a computer gives itself when no DHCP server
    // answers: its /24 holds only the neighbours that picked an address in it.
    [[nodiscard]] bool LinkLocal() const;

    friend bool operator==(const LocalNetwork&, const LocalNetwork&) = default;
};

// The network a user means by "the LAN", from every interface of this computer;
// nothing when no interface can carry the chat.
//
// An interface can when it is up, has a carrier, can broadcast, is no tunnel or
// loopback, and has an address with a prefix of /30 or wider. Among those the one
// of the default route wins (the lowest metric when several have one); within it
// the route's preferred source, else its first primary address. Without a default
// route on any of them: hardware before virtual links before bridges, then by name.
[[nodiscard]] std::optional<LocalNetwork> ChooseLocalNetwork(const std::vector<NetworkInterface>& interfaces);

// Whether some interface could carry the chat but for an address: up, with a carrier,
// able to broadcast, no tunnel or loopback, and without any IPv4 address (an IPv6-only
// network, or a DHCP server that has not answered).
[[nodiscard]] bool ConnectedWithoutIPv4(const std::vector<NetworkInterface>& interfaces);

// Every address of every interface, up or down, loopback left out, in the order given.
[[nodiscard]] std::vector<std::uint32_t> AllAddresses(const std::vector<NetworkInterface>& interfaces);

} // namespace subnetchat
