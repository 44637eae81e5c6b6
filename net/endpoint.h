#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace subnetchat {

inline constexpr std::uint16_t ChatPort = 25;

// The largest payload one IPv4 UDP datagram can carry.
inline constexpr std::size_t MaxDatagramBytes = 65507;

enum class SendStatus {
    Sent,       // handed over to the system
    WouldBlock, // the socket is full for now; SendReady follows when it can take more
    Failed,     // this datagram cannot go; error says why
};

struct SendResult {
    SendStatus status = SendStatus::Sent;
    std::string error;
};

enum class BindError { None, PortInUse, PermissionDenied, Other };

struct BindResult {
    BindError error = BindError::None;
    std::string detail; // the system's words, for Other

    [[nodiscard]] bool ok() const { return error == BindError::None; }
};

struct Datagram {
    std::string bytes;
    std::string source; // dotted-decimal IPv4
};

// One UDP endpoint. Each platform has its own; every system call lives behind it.
// Both notifications are raised on the window's one thread, from its event loop.
class DatagramEndpoint {
public:
    virtual ~DatagramEndpoint() = default;

    // Takes the port on every local address; never shares it with another socket.
    virtual BindResult Bind(std::uint16_t localPort) = 0;

    // This computer's address: that of the default route's interface, never loopback;
    // empty when there is none.
    [[nodiscard]] virtual std::string LocalIP() const = 0;
    // Every IPv4 address of this computer but loopback, on interfaces up or down.
    [[nodiscard]] virtual std::vector<std::string> LocalIPs() const = 0;
    [[nodiscard]] virtual std::string LocalHostName() const = 0;

    void RemoteHost(std::string host) { remoteHost_ = std::move(host); }
    void RemotePort(std::int32_t port) { remotePort_ = port; }
    [[nodiscard]] const std::string& RemoteHost() const { return remoteHost_; }
    [[nodiscard]] std::int32_t RemotePort() const { return remotePort_; }

    // One datagram to RemoteHost:RemotePort.
    virtual SendResult SendData(std::string_view bytes) = 0;

    // The next waiting datagram, or nothing when none waits.
    virtual std::optional<Datagram> GetData() = 0;

    std::function<void()> DataArrival;
    std::function<void()> SendReady;

protected:
    DatagramEndpoint() = default;
    DatagramEndpoint(const DatagramEndpoint&) = delete;
    DatagramEndpoint& operator=(const DatagramEndpoint&) = delete;

private:
    std::string remoteHost_;
    std::int32_t remotePort_ = 0;
};

} // namespace subnetchat
