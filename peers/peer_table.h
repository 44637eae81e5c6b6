#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace subnetchat {

inline constexpr int FirstHost = 1;
inline constexpr int LastHost = 254;

// Peer address texts by host number; slot 0 stays empty so that slot n is host n.
using PeerTable = std::array<std::string, LastHost + 1>;

// The first three fields of an address text, each followed by ".", trimmed of
// surrounding spaces; nothing when the text holds fewer than three dots.
[[nodiscard]] std::optional<std::string> SubnetPrefix(std::string_view address);

// Fills table with prefix.1 to prefix.254; false, leaving it untouched, when the
// address has no prefix.
[[nodiscard]] bool FillPeerTable(const std::string& address, PeerTable& table);

} // namespace subnetchat
