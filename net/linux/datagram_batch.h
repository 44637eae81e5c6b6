#pragma once

#include "net/endpoint.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <memory>
#include <optional>

namespace subnetchat::linux_qt {

// Reads the waiting datagrams of a socket many at a time, with one system call, and
// hands them out one by one in the order they came.
class DatagramBatch {
public:
    DatagramBatch();

    // The next datagram: what the last read left, else what a new read finds; nothing
    // when none waits.
    std::optional<Datagram> Next(int fd);
    // Datagrams read and not yet handed out: the socket no longer shows them as waiting.
    [[nodiscard]] bool Holding() const { return next_ < read_; }

private:
    static constexpr unsigned Slots = 32;
    // Room for the largest UDP datagram; only the pages written to take memory.
    static constexpr std::size_t SlotBytes = 64 * 1024;

    std::unique_ptr<char[]> bytes_;
    std::array<mmsghdr, Slots> messages_{};
    std::array<iovec, Slots> parts_{};
    std::array<sockaddr_in, Slots> sources_{};
    unsigned read_ = 0;
    unsigned next_ = 0;
};

} // namespace subnetchat::linux_qt
