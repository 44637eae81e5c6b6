/*
 * Finds this computer's address on the chat network, and checks destination and size before a
 * platform's SendTo gets a datagram.
 */
#include "net/endpoint.h"

#include "net/address_text.h"

namespace subnetchat {

std::string DatagramEndpoint::LocalIP() const
{
    // The interfaces are read anew on each call, so a changed network shows at once.
    const auto network = ChatNetwork();
    return network ? FormatIPv4(network->address) : std::string();
}

SendResult DatagramEndpoint::SendData(std::string_view bytes)
{
    const auto destination = CheckedDestination(bytes.size());
    if (const auto* refused = std::get_if<SendResult>(&destination))
        return *refused;
    return SendTo(std::get<Destination>(destination), bytes);
}

std::variant<DatagramEndpoint::Destination, SendResult> DatagramEndpoint::CheckedDestination(std::size_t bytes) const
{
    // Only an address in the form the system gives them: no leading zeros, nothing around it.
    const auto address = ParseIPv4(remoteHost_);
    if (remotePort_ < 1 || remotePort_ > 65535 || !address || FormatIPv4(*address) != remoteHost_)
        return SendResult{SendStatus::Failed, "\"" + remoteHost_ + "\" is not an IPv4 address"};
    if (bytes > MaxDatagramBytes)
        return SendResult{SendStatus::Failed, "a message of " + std::to_string(bytes)
                                                  + " bytes does not fit in one datagram"};
    // The range check above keeps this cast from cutting the port.
    return Destination{*address, std::uint16_t(remotePort_)};
}

} // namespace subnetchat
