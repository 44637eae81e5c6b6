/*
 * Takes the receiving port, then finds the network through the sending endpoint, and words the
 * errors that can stop this.
 */
#include "window/startup.h"

#include "window/texts.h"

namespace subnetchat {

Startup RunStartup(DatagramEndpoint& sendEndpoint, DatagramEndpoint& receiveEndpoint, PeerTable& peers)
{
    using Kind = StartupError::Kind;
    // Each failure below returns before the network is read or the peer table touched. A BindError
    // with no case would carry on as if bound, so a new one needs its own.
    const BindResult bound = receiveEndpoint.Bind(ChatPort);
    switch (bound.error) {
    case BindError::None:
        break;
    case BindError::PortInUse:
        return {StartupError{Kind::PortInUse, bound.detail}, {}};
    case BindError::PermissionDenied:
        return {StartupError{Kind::PermissionDenied, bound.detail}, {}};
    case BindError::Other:
        return {StartupError{Kind::BindFailed, bound.detail}, {}};
    }

    Startup started{std::nullopt, sendEndpoint.ChatNetwork()};
    // With no network the result holds neither error nor network, and peers stays as it was.
    if (started.network)
        peers.BuildFor(started.network->address);
    return started;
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
        // The system's detail is shown only here; the other two kinds have fixed explanations.
        return Say(language, TextId::BindFailed, {{"detail", error.detail}});
    }
    return {};
}

} // namespace subnetchat
