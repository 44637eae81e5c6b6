#include "window/startup.h"

#include "window/texts.h"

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

std::string StartupMessage(Language language, const StartupError& error, std::string_view howToAllowPort)
{
    using Kind = StartupError::Kind;
    switch (error.kind) {
    case Kind::PortInUse:
        return Say(language, TextId::PortInUse);
    case Kind::PermissionDenied:
        return Say(language, TextId::PermissionDenied, {{"advice", howToAllowPort}});
    case Kind::BindFailed:
        return Say(language, TextId::BindFailed, {{"detail", error.detail}});
    case Kind::NoAddress:
        return Say(language, TextId::NoAddress);
    }
    return {};
}

} // namespace subnetchat
