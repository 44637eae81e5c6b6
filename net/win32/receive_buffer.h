#pragma once

#include "net/datagram.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace subnetchat::win32 {

// Where one datagram is read into, again and again; taken once the endpoint is bound.
class ReceiveBuffer {
public:
    void Allocate() { bytes_.resize(Bytes); }
    [[nodiscard]] char* Data() { return bytes_.data(); }
    [[nodiscard]] std::size_t Size() const { return bytes_.size(); }

    // The first received bytes, as a datagram from source (host order).
    [[nodiscard]] Datagram Take(std::size_t received, std::uint32_t source) const
    {
        return Datagram{std::string(bytes_.data(), received), source};
    }

private:
    static constexpr std::size_t Bytes = 64 * 1024;
    std::vector<char> bytes_;
};

} // namespace subnetchat::win32
