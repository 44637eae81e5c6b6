#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace subnetchat {

inline constexpr std::uint16_t ChatPort = 25;

// The largest payload one IPv4 UDP datagram can carry.
inline constexpr std::size_t MaxDatagramBytes = 65507;

struct Datagram {
    std::string bytes;
    std::uint32_t source = 0; // IPv4, host order
};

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

} // namespace subnetchat
