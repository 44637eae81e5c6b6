#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace subnetchat {

inline constexpr std::uint16_t ChatPort = 25;

// The largest payload one IPv4 UDP datagram can carry.
inline constexpr std::size_t MaxDatagramBytes = 65507;

// Asked of the system, which caps both at its configured maximum. Datagrams for hosts
// whose address is still being resolved stay charged to the socket for seconds; a large
// send buffer lets more of a sweep go at once.
inline constexpr int WantedSendBufferBytes = 4 * 1024 * 1024;
inline constexpr int WantedReceiveBufferBytes = 8 * 1024 * 1024;

// A system short of buffers says nothing when it has some again: the endpoint tries anew.
inline constexpr int NoBufferRetryMs = 10;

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

// Where one datagram is read into, again and again; taken once the endpoint is bound.
class ReceiveBuffer {
public:
    void Allocate() { bytes_.resize(Bytes); }
    [[nodiscard]] bool Allocated() const { return !bytes_.empty(); }
    [[nodiscard]] char* Data() { return bytes_.data(); }
    [[nodiscard]] std::size_t Size() const { return bytes_.size(); }

    // The first received bytes, as a datagram from source (an address in host order).
    [[nodiscard]] Datagram Take(std::size_t received, std::uint32_t source) const;

private:
    static constexpr std::size_t Bytes = 64 * 1024;
    std::vector<char> bytes_;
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
    struct Destination {
        std::uint32_t address; // host order
        std::uint16_t port;
    };

    // RemoteHost:RemotePort as an address and a port, when they are one and the bytes fit
    // in one datagram; otherwise why the datagram cannot go.
    [[nodiscard]] std::variant<Destination, SendResult> CheckedDestination(std::size_t bytes) const;

    DatagramEndpoint() = default;
    DatagramEndpoint(const DatagramEndpoint&) = delete;
    DatagramEndpoint& operator=(const DatagramEndpoint&) = delete;

private:
    std::string remoteHost_;
    std::int32_t remotePort_ = 0;
};

} // namespace subnetchat
