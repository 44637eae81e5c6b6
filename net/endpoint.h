#pragma once

#include "net/datagram.h"
#include "net/local_network.h"
#include "net/socket_buffers.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace subnetchat {

// One UDP endpoint. Each platform has its own; every system call lives behind it.
// Both notifications are raised on the window's one thread, from its event loop.
class DatagramEndpoint {
public:
    virtual ~DatagramEndpoint() = default;

    // Takes the port on every local address; never shares it with another socket.
    virtual BindResult Bind(std::uint16_t localPort) = 0;

    // Every interface of this computer as the system reports it now, loopback included.
    [[nodiscard]] virtual std::vector<NetworkInterface> Interfaces() const = 0;
    [[nodiscard]] virtual std::string LocalHostName() const = 0;

    // The network chat lines go to, as ChooseLocalNetwork picks it; nothing when this
    // computer is connected to none.
    [[nodiscard]] std::optional<LocalNetwork> ChatNetwork() const { return ChooseLocalNetwork(Interfaces()); }
    // This computer's address on that network, in dotted decimal; empty when there is none.
    [[nodiscard]] std::string LocalIP() const;
    // Every IPv4 address of this computer but loopback, on interfaces up or down.
    [[nodiscard]] std::vector<std::uint32_t> LocalIPs() const { return AllAddresses(Interfaces()); }

    void RemoteHost(std::string host) { remoteHost_ = std::move(host); }
    void RemotePort(std::int32_t port) { remotePort_ = port; }
    [[nodiscard]] const std::string& RemoteHost() const { return remoteHost_; }
    [[nodiscard]] std::int32_t RemotePort() const { return remotePort_; }

    // One datagram to RemoteHost:RemotePort; where the system can, never through a
    // router (the sweep itself sends only inside the local network's prefix).
    SendResult SendData(std::string_view bytes);

    // The next waiting datagram, or nothing when none waits.
    virtual std::optional<Datagram> GetData() = 0;

    // What the system granted of the buffer sizes asked for; 0 before there is a socket.
    [[nodiscard]] int SendBufferBytes() const { return BufferBytes(SocketBuffer::Send); }
    [[nodiscard]] int ReceiveBufferBytes() const { return BufferBytes(SocketBuffer::Receive); }

    std::function<void()> DataArrival;
    std::function<void()> SendReady;

protected:
    struct Destination {
        std::uint32_t address; // host order
        std::uint16_t port;
    };

    // The datagram, once its destination and size are known to be sound.
    virtual SendResult SendTo(const Destination& to, std::string_view bytes) = 0;

    [[nodiscard]] virtual int BufferBytes(SocketBuffer which) const = 0;

    DatagramEndpoint() = default;
    DatagramEndpoint(const DatagramEndpoint&) = delete;
    DatagramEndpoint& operator=(const DatagramEndpoint&) = delete;

private:
    // RemoteHost:RemotePort as an address and a port, when they are one and the bytes fit
    // in one datagram; otherwise why the datagram cannot go.
    [[nodiscard]] std::variant<Destination, SendResult> CheckedDestination(std::size_t bytes) const;

    std::string remoteHost_;
    std::int32_t remotePort_ = 0;
};

} // namespace subnetchat
