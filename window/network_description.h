#pragma once

#include "net/local_network.h"
#include "peers/peer_table.h"
#include "window/language.h"

#include <optional>
#include <string>

namespace subnetchat {

// Where Send sends to: "Sends to 192.168.1.1 to 192.168.1.254 (eth0)", the first and
// the last peer of the table that the network reaches, and on a link-local address who
// gets the lines; or that there is no network, and whether an interface is connected
// all the same but has no IPv4 address.
[[nodiscard]] std::string NetworkDescription(Language language, const std::optional<LocalNetwork>& network,
                                             const PeerTable& peers, bool connectedWithoutIPv4 = false);

} // namespace subnetchat
