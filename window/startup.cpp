#include "window/startup.h"

namespace subnetchat {

std::string My_IP(const DatagramEndpoint& winsock1)
{
    return winsock1.LocalIP();
}

std::optional<StartupError> RunStartup(DatagramEndpoint& winsock1, DatagramEndpoint& winsock2, PeerTable& peers)
{
    using Kind = StartupError::Kind;
    const BindResult bound = winsock2.Bind(ChatPort);
    switch (bound.error) {
    case BindError::None:
        break;
    case BindError::PortInUse:
        return StartupError{Kind::PortInUse, bound.detail};
    case BindError::PermissionDenied:
        return StartupError{Kind::PermissionDenied, bound.detail};
    case BindError::Other:
        return StartupError{Kind::BindFailed, bound.detail};
    }

    const std::string address = My_IP(winsock1);
    if (address.empty())
        return StartupError{Kind::NoAddress, {}};
    (void)Make_Array(address, peers); // an address in dotted decimal always has its prefix
    return std::nullopt;
}

std::string StartupMessage(const StartupError& error, std::string_view howToAllowPort)
{
    using Kind = StartupError::Kind;
    switch (error.kind) {
    case Kind::PortInUse:
        return "subnetchat cannot start: UDP port 25 is already in use on this computer, by another copy of "
               "subnetchat or by another program. Close that program, then start subnetchat again.";
    case Kind::PermissionDenied:
        return "subnetchat cannot start: this user may not use UDP port 25. " + std::string(howToAllowPort);
    case Kind::BindFailed:
        return "subnetchat cannot start: UDP port 25 could not be opened (" + error.detail + ").";
    case Kind::NoAddress:
        return "subnetchat cannot start: this computer has no IPv4 network address. Connect it to a network, "
               "then start subnetchat again.";
    }
    return {};
}

} // namespace subnetchat
