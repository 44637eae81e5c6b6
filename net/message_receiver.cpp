#include "net/message_receiver.h"

#include "net/sender_check.h"
#include "net/text_decoding.h"

namespace subnetchat {

MessageReceiver::MessageReceiver(DatagramEndpoint& receiveEndpoint, AddItem addItem)
    : receiveEndpoint_(receiveEndpoint)
    , addItem_(std::move(addItem))
{
}

void MessageReceiver::OnDataArrival()
{
    bool refreshed = false;
    for (std::size_t i = 0; i < BatchSize; ++i) {
        auto datagram = receiveEndpoint_.GetData();
        if (!datagram)
            return;
        if (FromOwnNetwork(datagram->source, refreshed)) {
            DecodeDatagramInPlace(datagram->bytes);
            addItem_(datagram->bytes, datagram->source);
        }
    }
}

bool MessageReceiver::FromOwnNetwork(std::uint32_t source, bool& refreshed)
{
    // The own networks are read at the first arrival, which looks for them anyway: on
    // some systems the adapter table takes long to read, and start-up need not wait.
    if (InNetworks(source, ownNetworks_))
        return true;
    // The addresses may have changed since the last look; look again, once a batch.
    if (refreshed)
        return false;
    refreshed = true;
    ownNetworks_ = OwnNetworks(receiveEndpoint_.LocalIPs());
    return InNetworks(source, ownNetworks_);
}

} // namespace subnetchat
