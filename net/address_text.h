#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace subnetchat {

// Strict dotted-decimal IPv4: four fields of 1 to 3 digits, each at most 255.
[[nodiscard]] std::optional<std::uint32_t> ParseIPv4(std::string_view text);

[[nodiscard]] std::string FormatIPv4(std::uint32_t address);

// Every 127.x address is this host, whatever interface carries it.
[[nodiscard]] constexpr bool IsLoopback(std::uint32_t address)
{
    return (address >> 24) == 127;
}

} // namespace subnetchat
