#include "net/linux/interface_watch.h"

#include "net/linux/interface_list.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace subnetchat::linux_qt {

namespace {

// A change comes in bursts (an address, then its routes; a DHCP lease; a container
// starting): the table is read once the burst has had this long to arrive.
constexpr int SettleMs = 150;
// Room for a burst of notices while the event loop is busy; past it the kernel says
// so (ENOBUFS), and the table is read again all the same.
constexpr int NoticeBufferBytes = 1 << 20;

int OpenNotices()
{
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &NoticeBufferBytes, sizeof NoticeBufferBytes);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

InterfaceWatch::InterfaceWatch(std::function<void()> changed)
    : fd_(OpenNotices())
    , changed_(std::move(changed))
    , settle_(std::make_unique<QTimer>())
{
    settle_->setSingleShot(true);
    settle_->setInterval(SettleMs);
    QObject::connect(settle_.get(), &QTimer::timeout, settle_.get(), [this] { ReadAgain(); });
    if (fd_ >= 0) {
        notices_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        QObject::connect(notices_.get(), &QSocketNotifier::activated, notices_.get(), [this] {
            if (TakeNotices() && !settle_->isActive())
                settle_->start();
        });
    }
    // Subscribed first, read second: no change falls between the two.
    interfaces_ = InterfaceList();
}

InterfaceWatch::~InterfaceWatch()
{
    notices_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

const std::vector<NetworkInterface>& InterfaceWatch::Interfaces()
{
    // Without its routing socket the watch cannot hear of changes: it reads each time.
    if (fd_ < 0 || TakeNotices()) {
        settle_->stop();
        const std::vector<NetworkInterface> before = interfaces_;
        interfaces_ = InterfaceList();
        stale_ = false;
        // Told from the event loop, not from inside the caller's own look.
        if (fd_ >= 0 && interfaces_ != before)
            QTimer::singleShot(0, settle_.get(), [this] { changed_(); });
    }
    return interfaces_;
}

bool InterfaceWatch::TakeNotices()
{
    // What the notices say is not needed: the table is read whole. Bounded, as the
    // kernel may go on adding notices while they are taken.
    std::array<char, 16 * 1024> buffer;
    for (int reads = 0; reads < 1024; ++reads) {
        const ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got > 0) {
            stale_ = true;
        } else if (got < 0 && errno == ENOBUFS) {
            stale_ = true; // notices were lost: the table may have changed in any way
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return stale_;
}

void InterfaceWatch::ReadAgain()
{
    TakeNotices();
    if (!stale_)
        return;
    stale_ = false;
    std::vector<NetworkInterface> now = InterfaceList();
    if (now == interfaces_)
        return;
    interfaces_ = std::move(now);
    changed_();
}

} // namespace subnetchat::linux_qt
