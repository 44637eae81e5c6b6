#pragma once

#include "net/datagram.h"
#include "net/local_network.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace subnetchat {

// One UDP endpoint. Each platform has its own; every system call lives behind it.
// Its notifications are raised on the window's one thread, from its event loop.
class DatagramEndpoint {
public:
    virtual ~DatagramEndpoint() = default;

    // Takes the port on every local address; never shares it with another socket.
    virtual BindResult Bind(std::uint16_t localPort) = 0;

    // Every interface of this computer, loopback included, as the system last reported
    // it: the endpoint keeps the list up to date from the system's notices of changes,
    // and raises InterfacesChanged when it has changed. Reading it costs no look at the
    // system, however many interfaces there are.
    [[nodiscard]] virtual const std::vector<NetworkInterface>& Interfaces() const = 0;
    // Before a line: makes Interfaces() hold every change the system can tell of now.
    // Where it tells of each change at once there is nothing left to do; where it sends
    // no notices (Wine), a few quick tables are compared, and the interfaces read again
    // only when they differ.
    virtual void RefreshInterfaces() {}
    [[nodiscard]] virtual std::string LocalHostName() const = 0;

    // The network chat lines go to, as ChooseLocalNetwork picks it; nothing when this
    // computer is connected to none.
    [[nodiscard]] std::optional<LocalNetwork> ChatNetwork() const { return ChooseLocalNetwork(Interfaces()); }
    // Every IPv4 address of this computer but loopback, on interfaces up or down.
    [[nodiscard]] std::vector<std::uint32_t> LocalIPs() const { return AllAddresses(Interfaces()); }

    struct Destination {
        std::uint32_t address; // host order
        std::uint16_t port;
    };

    // One datagram to `to`, refused when the bytes do not fit in one; where the system
    // can, never through a router (the sweep itself sends only inside the local
    // network's prefix).
    SendResult SendData(const Destination& to, std::string_view bytes);
    // Every later datagram leaves by the interface of this number, whatever the routing
    // table says (a tunnel's route to part of the LAN, say); 0 lets the routes decide.
    virtual void SendThrough(unsigned interfaceIndex) = 0;

    // The next waiting datagram, or nothing when none waits.
    virtual std::optional<Datagram> GetData() = 0;

    // Blocks until a datagram that had to wait may be tried again, or for `longest` at
    // most: for the end of the process, when the event loop turns no more.
    virtual void WaitForRoom(std::chrono::milliseconds longest) = 0;

    std::function<void()> DataArrival;
    std::function<void()> SendReady;
    std::function<void()> InterfacesChanged;

protected:
    // The datagram, once its size is known to fit.
    virtual SendResult SendTo(const Destination& to, std::string_view bytes) = 0;

    DatagramEndpoint() = default;
    DatagramEndpoint(const DatagramEndpoint&) = delete;
    DatagramEndpoint& operator=(const DatagramEndpoint&) = delete;
};

} // namespace subnetchat
