#include "net/linux/udp_endpoint.h"

#include "net/socket_buffers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

namespace subnetchat::linux_qt {

UdpEndpoint::UdpEndpoint()
    : retry_(std::make_unique<QTimer>())
{
    retry_->setSingleShot(true);
    QObject::connect(retry_.get(), &QTimer::timeout, retry_.get(), [this] { RoomAgain(); });
}

UdpEndpoint::~UdpEndpoint()
{
    // The notifiers go first: they watch this descriptor number, which the system may reuse once
    // it is closed.
    readable_.reset();
    writable_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

bool UdpEndpoint::OpenSocket()
{
    if (fd_ >= 0)
        return true;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &WantedSendBufferBytes, sizeof WantedSendBufferBytes);
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &WantedReceiveBufferBytes, sizeof WantedReceiveBufferBytes);
    if (sendThrough_ != 0)
        BindSends();
    return true;
}

void UdpEndpoint::BindSends()
{
    // A route into a tunnel for part of the LAN names the tunnel's device itself, and
    // MSG_DONTROUTE follows such a route; the interface chosen for the sends does not.
    // The number goes in network byte order, as on Windows.
    const std::uint32_t index = htonl(sendThrough_);
    if (fd_ >= 0)
        setsockopt(fd_, IPPROTO_IP, IP_UNICAST_IF, &index, sizeof index);
}

void UdpEndpoint::SendThrough(unsigned interfaceIndex)
{
    if (interfaceIndex == sendThrough_)
        return;
    sendThrough_ = interfaceIndex;
    BindSends();
}

bool UdpEndpoint::EnsureSocket()
{
    if (!OpenSocket())
        return false;
    if (!writable_) {
        writable_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
        // A UDP socket nearly always has room, so an enabled write notifier would fire without
        // end; WatchForRoom turns it on just while a send waits.
        writable_->setEnabled(false);
        QObject::connect(writable_.get(), &QSocketNotifier::activated, writable_.get(), [this] { RoomAgain(); });
    }
    return true;
}

void UdpEndpoint::BindAhead(std::uint16_t localPort)
{
    boundAhead_ = BoundAhead{localPort, BindSocket(localPort)};
}

BindResult UdpEndpoint::Bind(std::uint16_t localPort)
{
    // The kept outcome serves one call. After a failed early bind, the Bind after this one asks
    // the system again.
    const BindResult bound
        = boundAhead_ && boundAhead_->port == localPort ? boundAhead_->result : BindSocket(localPort);
    boundAhead_.reset();
    if (!bound.ok())
        return bound;
    EnsureSocket();
    received_ = std::make_unique<DatagramBatch>();
    readable_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(readable_.get(), &QSocketNotifier::activated, readable_.get(), [this] { Readable(); });
    return {};
}

// Whatever the callback leaves in the batch is offered again through a zero timer, so that other
// events get a turn in between. The timer is tied to the notifier and is dropped if that goes
// away.
void UdpEndpoint::Readable()
{
    if (DataArrival)
        DataArrival();
    // What was read ahead and not yet taken the notifier cannot see: the socket has it no more.
    if (received_ && received_->Holding())
        QTimer::singleShot(0, readable_.get(), [this] { Readable(); });
}

BindResult UdpEndpoint::BindSocket(std::uint16_t localPort)
{
    if (!OpenSocket())
        return {BindError::Other, std::strerror(errno)};
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(localPort);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        if (error == EADDRINUSE)
            return {BindError::PortInUse, std::strerror(error)};
        if (error == EACCES || error == EPERM)
            return {BindError::PermissionDenied, std::strerror(error)};
        return {BindError::Other, std::strerror(error)};
    }
    return {};
}

const std::vector<NetworkInterface>& UdpEndpoint::Interfaces() const
{
    if (!watch_) {
        watch_ = std::make_unique<InterfaceWatch>([this] {
            if (InterfacesChanged)
                InterfacesChanged();
        });
    }
    return watch_->Interfaces();
}

std::string UdpEndpoint::LocalHostName() const
{
    // Linux allows HOST_NAME_MAX (64) bytes, and gethostname fails when the name and its
    // end leave no room; the byte kept back stays the end even if a name were cut.
    char name[HOST_NAME_MAX + 2] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

SendResult UdpEndpoint::SendTo(const Destination& to, std::string_view bytes)
{
    if (!EnsureSocket())
        return {SendStatus::Failed, std::strerror(errno)};
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(to.address);
    remote.sin_port = htons(to.port);

    // Off the local link a destination is not reached rather than handed to a router.
    if (::sendto(fd_, bytes.data(), bytes.size(), MSG_DONTROUTE, reinterpret_cast<const sockaddr*>(&remote),
                 sizeof remote)
        >= 0)
        return {};
    const int error = errno;
    // The datagram was not sent; the caller has to offer it again once SendReady comes.
    if (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS) {
        WatchForRoom(error == ENOBUFS);
        return {SendStatus::WouldBlock, {}};
    }
    return {SendStatus::Failed, std::strerror(error)};
}

void UdpEndpoint::WatchForRoom(bool systemShortOfBuffers)
{
    // A full socket says when it has room again; the system's own shortage does not.
    if (systemShortOfBuffers)
        retry_->start(NoBufferRetryMs);
    else
        writable_->setEnabled(true);
}

void UdpEndpoint::RoomAgain()
{
    // Both are switched off before the callback, because a send inside it may find no room and arm
    // one of them again; doing it afterwards would lose that wake-up.
    writable_->setEnabled(false);
    retry_->stop();
    if (SendReady)
        SendReady();
}

void UdpEndpoint::WaitForRoom(std::chrono::milliseconds longest)
{
    // The system's shortage of buffers shows in no poll: it only passes.
    if (fd_ < 0 || retry_->isActive()) {
        std::this_thread::sleep_for(std::min(longest, std::chrono::milliseconds(NoBufferRetryMs)));
        return;
    }
    pollfd socket{fd_, POLLOUT, 0};
    ::poll(&socket, 1, static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(longest.count(), 0, INT_MAX)));
}

std::optional<Datagram> UdpEndpoint::GetData()
{
    if (fd_ < 0 || !received_)
        return std::nullopt;
    return received_->Next(fd_);
}

int UdpEndpoint::GrantedBufferBytes(int option) const
{
    int size = 0;
    socklen_t length = sizeof size;
    if (fd_ < 0 || getsockopt(fd_, SOL_SOCKET, option, &size, &length) != 0)
        return 0;
    return size;
}

} // namespace subnetchat::linux_qt
