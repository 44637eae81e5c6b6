#pragma once

#include <cstdint>

namespace subnetchat {

inline constexpr int FirstHost = 1;
inline constexpr int LastHost = 254;

// The peers of one /24: host n is the /24's address with n as its last byte, for n
// from FirstHost to LastHost. Addresses are IPv4 in host order.
class PeerTable {
public:
    // Built for no network yet.
    PeerTable() = default;
    explicit PeerTable(std::uint32_t address) { BuildFor(address); }

    // For the /24 of address; true when the table was for another /24, or for none.
    bool BuildFor(std::uint32_t address);

    [[nodiscard]] bool Built() const { return built_; }
    // Host n of the /24; only once the table is built.
    [[nodiscard]] std::uint32_t Host(int n) const { return slash24_ | std::uint32_t(n); }

private:
    std::uint32_t slash24_ = 0;
    bool built_ = false;
};

} // namespace subnetchat
