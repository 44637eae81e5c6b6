#pragma once

#include "net/endpoint.h"
#include "peers/peer_table.h"
#include "window/language.h"

#include <optional>
#include <string>
#include <string_view>

namespace subnetchat {

struct StartupError {
    enum class Kind { PortInUse, PermissionDenied, BindFailed, NoAddress };
    Kind kind;
    std::string detail; // the system's words, or the address that was found
};

// This computer's address, that the peer table is built from.
[[nodiscard]] std::string My_IP(const DatagramEndpoint& winsock1);

// Binds the chat port, reads this computer's address and builds the peer table, in
// that order; stops at the first step that fails.
[[nodiscard]] std::optional<StartupError> RunStartup(DatagramEndpoint& winsock1, DatagramEndpoint& winsock2,
                                                     PeerTable& peers);

// What the user is told; howToAllowPort is the platform's advice for PermissionDenied.
[[nodiscard]] std::string StartupMessage(Language language, const StartupError& error,
                                         std::string_view howToAllowPort);

} // namespace subnetchat
