/*
 * Fills up to 32 slots with one recvmmsg call, then hands out one per Next call until next_
 * catches up with read_.
 */
#include "net/linux/datagram_batch.h"

namespace subnetchat::linux_qt {

DatagramBatch::DatagramBatch()
    : bytes_(std::make_unique_for_overwrite<char[]>(Slots * SlotBytes))
{
    // The headers point into this object's own arrays, so it must stay where it was built.
    for (unsigned i = 0; i < Slots; ++i) {
        parts_[i] = {bytes_.get() + i * SlotBytes, SlotBytes};
        messages_[i].msg_hdr.msg_iov = &parts_[i];
        messages_[i].msg_hdr.msg_iovlen = 1;
        messages_[i].msg_hdr.msg_name = &sources_[i];
    }
}

std::optional<Datagram> DatagramBatch::Next(int fd)
{
    if (next_ == read_) {
        next_ = read_ = 0;
        // The kernel overwrites each length it uses, so all are reset before a read.
        for (auto& message : messages_)
            message.msg_hdr.msg_namelen = sizeof(sockaddr_in);
        const int got = ::recvmmsg(fd, messages_.data(), Slots, MSG_DONTWAIT, nullptr);
        if (got <= 0)
            return std::nullopt;
        read_ = unsigned(got);
    }
    const unsigned at = next_++;
    return Datagram{std::string(bytes_.get() + at * SlotBytes, messages_[at].msg_len),
                    ntohl(sources_[at].sin_addr.s_addr)};
}

} // namespace subnetchat::linux_qt
