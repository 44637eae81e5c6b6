#include "net/message_receiver.h"

#include "net/sender_check.h"
#include "net/text_decoding.h"

namespace subnetchat {

MessageReceiver::MessageReceiver(DatagramEndpoint& receiveEndpoint, const DatagramEndpoint& watchingEndpoint,
                                 AddItem addItem)
    : receiveEndpoint_(receiveEndpoint)
    , watchingEndpoint_(watchingEndpoint)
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
    if (InNetworks(source, ownNetworks_))
        return true;
    // The addresses may have changed since they were last taken; take them again, once a batch.
    if (refreshed)
        return false;
    refreshed = true;
    ownNetworks_ = OwnNetworks(watchingEndpoint_.LocalIPs());
    return InNetworks(source, ownNetworks_);
}

} // namespace subnetchat
