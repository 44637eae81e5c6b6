#include "net/send_sweep.h"

#include <algorithm>

namespace subnetchat {

std::string ChatLine(std::string_view hostName, std::string_view input)
{
    std::string line;
    line.reserve(hostName.size() + 3 + input.size());
    line += hostName;
    line += " : ";
    line += input;
    return line;
}

SendSweep::SendSweep(DatagramEndpoint& sendEndpoint, const PeerTable& peers)
    : sendEndpoint_(sendEndpoint)
    , peers_(peers)
{
}

SendSweep::Result SendSweep::SendToAll(std::string line, std::string_view input,
                                       const std::optional<LocalNetwork>& network,
                                       std::vector<std::uint32_t> ownAddresses)
{
    const std::size_t size = line.size();
    if (size > MaxDatagramBytes)
        return {Outcome::TooLong, {}, size};
    if (!network)
        return {Outcome::NotConnected, {}, size};

    // With the network down, this host can still reach itself; that alone is no line sent,
    // and no line listed here.
    queue_.push_back(Line{.payload = std::move(line),
                          .input = std::string(input),
                          .network = *network,
                          .peers = peers_,
                          .ownAddresses = std::move(ownAddresses),
                          .nextHost = FirstHost,
                          .handedOver = 0,
                          .lastError = {},
                          .heldBack = {}});
    if (queue_.size() > 1 || resuming_)
        return {Outcome::Queued, {}, size};

    Line& first = queue_.front();
    if (!SendRest(first))
        return {Outcome::Queued, {}, size};
    Result result{first.handedOver > 0 ? Outcome::Sent : Outcome::Failed, first.lastError, size};
    queue_.pop_front();
    return result;
}

bool SendSweep::SendRest(Line& line)
{
    for (; line.nextHost <= LastHost; ++line.nextHost) {
        if (!SendHeldBack(line))
            return false;
        const std::uint32_t host = line.peers.Host(line.nextHost);
        if (!line.network.Reaches(host))
            continue;
        const bool own = std::find(line.ownAddresses.begin(), line.ownAddresses.end(), host)
            != line.ownAddresses.end();
        if (own && line.handedOver == 0) {
            line.heldBack.push_back(host);
            continue;
        }
        const SendResult sent = sendEndpoint_.SendData({host, ChatPort}, line.payload);
        if (sent.status == SendStatus::WouldBlock)
            return false;
        if (sent.status == SendStatus::Sent) {
            if (!own)
                ++line.handedOver;
        } else {
            line.lastError = sent.error; // one host's failure is normal on a LAN
        }
    }
    return SendHeldBack(line);
}

bool SendSweep::SendHeldBack(Line& line)
{
    // Right after the first other host took it, so the order changes only for
    // addresses that came before that host.
    while (line.handedOver > 0 && !line.heldBack.empty()) {
        if (sendEndpoint_.SendData({line.heldBack.front(), ChatPort}, line.payload).status == SendStatus::WouldBlock)
            return false;
        line.heldBack.erase(line.heldBack.begin());
    }
    return true;
}

void SendSweep::Resume()
{
    if (resuming_)
        return;
    resuming_ = true;
    while (!queue_.empty() && SendRest(queue_.front())) {
        // Taken off the queue before the callback, which may queue a new line. SendToAll has
        // already returned Queued for this one, so its failure is reported here.
        Line done = std::move(queue_.front());
        queue_.pop_front();
        if (done.handedOver == 0 && LineFailed)
            LineFailed(done.input, done.lastError);
    }
    resuming_ = false;
    if (queue_.empty() && Drained)
        Drained();
}

} // namespace subnetchat
