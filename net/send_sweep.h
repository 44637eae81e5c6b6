#pragma once

#include "net/endpoint.h"
#include "net/local_network.h"
#include "peers/peer_table.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace subnetchat {

// What goes out for an input: the host name, " : ", the input.
[[nodiscard]] std::string ChatLine(std::string_view hostName, std::string_view input);

// Sends each chat line to every peer of the local network, host 1 to 254 in ascending
// order; a peer outside the network's prefix would be reached only through a router,
// and is skipped. What the socket cannot take at once waits for Resume, and later
// lines queue behind, so no datagram is lost and the window never waits.
class SendSweep {
public:
    enum class Outcome {
        Sent,         // every datagram handed over
        Queued,       // accepted; the rest goes out as the socket takes it
        TooLong,      // does not fit in one datagram; nothing sent
        NotConnected, // this computer is on no network; nothing sent
        Failed,       // not one datagram could be handed over for another host
    };

    struct Result {
        Outcome outcome = Outcome::Sent;
        std::string reason;        // the system's words, for Failed
        std::size_t lineBytes = 0; // the chat line's size
    };

    SendSweep(DatagramEndpoint& sendEndpoint, const PeerTable& peers);
    SendSweep(const SendSweep&) = delete;
    SendSweep& operator=(const SendSweep&) = delete;

    // The chat line to the peers of network, which the table is built for; input is
    // what was typed, told back through LineFailed if the line cannot go after all.
    // ownAddresses are this computer's, from the same look at its interfaces.
    Result SendToAll(std::string line, std::string_view input, const std::optional<LocalNetwork>& network,
                     std::vector<std::uint32_t> ownAddresses);
    // The socket has room again: the sweep goes on where it stood.
    void Resume();

    // Lines accepted and not yet handed over to every host.
    [[nodiscard]] std::size_t LinesWaiting() const { return queue_.size(); }

    // A line that had to wait, and then not one of its datagrams could be handed over.
    std::function<void(const std::string& input, const std::string& reason)> LineFailed;
    // The last line that had to wait is handed over; nothing waits any more.
    std::function<void()> Drained;

private:
    struct Line {
        std::string payload;
        std::string input;
        LocalNetwork network;
        PeerTable peers; // as built when the line was sent
        std::vector<std::uint32_t> ownAddresses;
        int nextHost = FirstHost;
        int handedOver = 0; // to hosts other than this one
        std::string lastError;
        // This host's own addresses, reached before any other host took the line: they
        // get it only once another host has, so that a line not sent is not listed here.
        std::vector<std::uint32_t> heldBack;
    };

    // False when the socket is full and the line must wait.
    bool SendRest(Line& line);
    bool SendHeldBack(Line& line);

    DatagramEndpoint& sendEndpoint_;
    const PeerTable& peers_;
    std::deque<Line> queue_;
    bool resuming_ = false;
};

} // namespace subnetchat
