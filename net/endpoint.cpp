#include "net/endpoint.h"

#include "net/address_text.h"

namespace subnetchat {

std::string DatagramEndpoint::LocalIP() const
{
    const auto network = ChatNetwork();
    return network ? FormatIPv4(network->address) : std::string();
}

SendResult DatagramEndpoint::SendData(const Destination& to, std::string_view bytes)
{
    if (bytes.size() > MaxDatagramBytes)
        return {SendStatus::Failed, "a message of " + std::to_string(bytes.size()) + " bytes does not fit in one datagram"};
    return SendTo(to, bytes);
}

} // namespace subnetchat
