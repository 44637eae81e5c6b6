#include "window/network_description.h"

#include "net/address_text.h"
#include "window/texts.h"

namespace subnetchat {

std::string NetworkDescription(Language language, const std::optional<LocalNetwork>& network, const PeerTable& peers)
{
    if (!network)
        return Say(language, TextId::SendsNowhere);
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
    return Say(language, TextId::SendsTo,
               {{"first", FormatIPv4(*first)}, {"last", FormatIPv4(*last)}, {"interface", network->interfaceName}});
}

} // namespace subnetchat
