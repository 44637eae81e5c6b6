#pragma once

#include "window/language.h"

#include <cstddef>
#include <string>

namespace subnetchat {

// What the user is told when a chat line cannot go, the same on every platform.
[[nodiscard]] std::string SendFailedMessage(Language language, const std::string& reason);
[[nodiscard]] std::string TooLongMessage(Language language, std::size_t lineBytes);
// No interface that can reach a LAN: no cable, no Wi-Fi, or only a tunnel.
[[nodiscard]] std::string NotConnectedMessage(Language language);
// An interface is connected, but without an IPv4 address: only IPv6, or no DHCP answer yet.
[[nodiscard]] std::string NoIPv4AddressMessage(Language language);
// For a paste (or a key) that would make the line too long ever to be sent.
[[nodiscard]] std::string TooLongToAddMessage(Language language, std::size_t lineBytes);
// For a line that failed after it had left the box and the user has typed another.
[[nodiscard]] std::string LineNotSentMessage(Language language, const std::string& input, const std::string& reason);

// When the window was closed with lines still going out, and they could not all go in time.
[[nodiscard]] std::string GaveUpSendingMessage(Language language, std::size_t linesWaiting, int seconds);
// The same when the process had to end because the display went.
[[nodiscard]] std::string DisplayLostMessage(Language language, std::size_t linesWaiting, int seconds);

} // namespace subnetchat
