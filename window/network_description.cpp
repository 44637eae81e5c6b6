/*
 * Walks the peer table once and words a sentence from the first and last reachable peers, or says
 * that there is no network or no such peer.
 */
#include "window/network_description.h"

#include "net/address_text.h"
#include "window/texts.h"

namespace subnetchat {

std::string NetworkDescription(Language language, const std::optional<LocalNetwork>& network, const PeerTable& peers)
{
    if (!network)
        return Say(language, TextId::SendsNowhere);
    const std::string* first = nullptr;
    const std::string* last = nullptr;
    for (int n = FirstHost; n <= LastHost; ++n) {
        const auto address = ParseIPv4(peers[n]);
        // An entry that does not parse as IPv4 is passed over; a single match is both first and
        // last.
        if (address && network->Reaches(*address)) {
            if (!first)
                first = &peers[n];
            last = &peers[n];
        }
    }
    if (!first)
        return Say(language, TextId::SendsToNoHost, {{"interface", network->interfaceName}});
    return Say(language, TextId::SendsTo, {{"first", *first}, {"last", *last}, {"interface", network->interfaceName}});
}

} // namespace subnetchat
