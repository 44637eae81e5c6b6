#include "window/network_description.h"

#include "net/address_text.h"
#include "window/texts.h"

namespace subnetchat {

namespace {

// 169.254.3.1 as "169.254.3.": how a user sees which addresses are in its /24.
std::string Slash24Start(std::uint32_t address)
{
    const std::string text = FormatIPv4(address);
    return text.substr(0, text.rfind('.') + 1);
}

} // namespace

std::string NetworkDescription(Language language, const std::optional<LocalNetwork>& network, const PeerTable& peers,
                               bool connectedWithoutIPv4)
{
    if (!network)
        return Say(language, connectedWithoutIPv4 ? TextId::SendsNowhereWithoutIPv4 : TextId::SendsNowhere);
    std::optional<std::uint32_t> first;
    std::optional<std::uint32_t> last;
    for (int n = FirstHost; peers.Built() && n <= LastHost; ++n) {
        if (network->Reaches(peers.Host(n))) {
            if (!first)
                first = peers.Host(n);
            last = peers.Host(n);
        }
    }
    if (!first)
        return Say(language, TextId::SendsToNoHost, {{"interface", network->interfaceName}});
    const std::string firstText = FormatIPv4(*first);
    const std::string lastText = FormatIPv4(*last);
    // Computers that give themselves an address pick it anywhere in 169.254.0.0/16:
    // a sweep of one /24 reaches only those that happened to pick that /24.
    if (network->LinkLocal())
        return Say(language, TextId::SendsToLinkLocal,
                   {{"first", firstText},
                    {"last", lastText},
                    {"interface", network->interfaceName},
                    {"network", Slash24Start(*first)}});
    return Say(language, TextId::SendsTo, {{"first", firstText}, {"last", lastText}, {"interface", network->interfaceName}});
}

} // namespace subnetchat
