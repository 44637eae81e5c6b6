#pragma once

#include "net/endpoint.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace subnetchat {

// Turns every datagram that reaches the bound endpoint into one list item, in order
// of arrival, as long as it comes from a network of this computer.
class MessageReceiver {
public:
    // Datagrams read per notification: the event loop runs between batches, and the
    // endpoint notifies again while more are waiting.
    static constexpr std::size_t BatchSize = 256;

    // The text as decoded, and the address it came from (host order).
    using AddItem = std::function<void(const std::string& text, std::uint32_t source)>;

    // Reads what reaches receiveEndpoint; this computer's addresses are those of the
    // interfaces that watchingEndpoint keeps (one endpoint watches them for both).
    MessageReceiver(DatagramEndpoint& receiveEndpoint, const DatagramEndpoint& watchingEndpoint, AddItem addItem);
    MessageReceiver(const MessageReceiver&) = delete;
    MessageReceiver& operator=(const MessageReceiver&) = delete;

    // receiveEndpoint's DataArrival.
    void OnDataArrival();

private:
    [[nodiscard]] bool FromOwnNetwork(std::uint32_t source, bool& refreshed);

    DatagramEndpoint& receiveEndpoint_;
    const DatagramEndpoint& watchingEndpoint_;
    AddItem addItem_;
    std::vector<std::uint32_t> ownNetworks_; // the /24s of this computer's addresses
};

} // namespace subnetchat
