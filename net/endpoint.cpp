#include "net/endpoint.h"

namespace subnetchat {

SendResult DatagramEndpoint::SendData(const Destination& to, std::string_view bytes)
{
    if (bytes.size() > MaxDatagramBytes)
        return {SendStatus::Failed, "a message of " + std::to_string(bytes.size()) + " bytes does not fit in one datagram"};
    return SendTo(to, bytes);
}

} // namespace subnetchat
