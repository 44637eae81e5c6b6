#pragma once

#include "net/endpoint.h"
#include "net/local_network.h"
#include "peers/peer_table.h"
#include "window/language.h"

#include <optional>
#include <string>
#include <string_view>

namespace subnetchat {

struct StartupError {
    enum class Kind { PortInUse, PermissionDenied, BindFailed };
    Kind kind;
    std::string detail; // the system's words
};

struct Startup {
    std::optional<StartupError> error;
    std::optional<LocalNetwork> network; // the one the peer table was built for
};

// Binds the chat port, reads this computer's address and builds the peer table, in
// that order; stops when the bind fails. A computer on no network yet starts all the
// same, with the table left to be built once it is on one.
[[nodiscard]] Startup RunStartup(DatagramEndpoint& sendEndpoint, DatagramEndpoint& receiveEndpoint, PeerTable& peers);

// What the user is told; howToAllowPort is the platform's advice for PermissionDenied.
[[nodiscard]] std::string StartupMessage(Language language, const StartupError& error,
                                         std::string_view howToAllowPort);

} // namespace subnetchat
