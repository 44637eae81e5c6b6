/*
 * Gives the local address text as the endpoint itself reports it.
 */
#pragma once

#include "net/endpoint.h"

#include <string>

namespace subnetchat {

[[nodiscard]] inline std::string My_IP(const DatagramEndpoint& winsock1)
{
    return winsock1.LocalIP();
}

} // namespace subnetchat
