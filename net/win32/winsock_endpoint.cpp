#include "net/win32/winsock_endpoint.h"

#include "net/socket_buffers.h"
#include "net/win32/error_text.h"
#include "net/win32/local_addresses.h"
#include "net/win32/message_window_ids.h"
#include "net/win32/network_interfaces.h"
#include "net/win32/utf16.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <climits>

namespace subnetchat::win32 {

namespace {

// An ICMP "port unreachable" for one datagram must not turn up as an error on later reads.
constexpr int MaxResetsSkipped = 64;

// Missing from mingw-w64's headers; the value is fixed by Windows' ABI.
constexpr DWORD UdpConnReset = _WSAIOW(IOC_VENDOR, 12); // SIO_UDP_CONNRESET

void IgnorePortUnreachable(SOCKET socket)
{
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(socket, UdpConnReset, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
}

} // namespace

WinsockEndpoint::WinsockEndpoint()
    : events_([this](UINT message, WPARAM wParam, LPARAM lParam) { OnWindowMessage(message, wParam, lParam); })
{
    // Dispatched once the message loop runs, when the window is on show.
    if (events_.Handle())
        PostMessageW(events_.Handle(), LoopRunning, 0, 0);
}

WinsockEndpoint::~WinsockEndpoint()
{
    // The socket goes before the window that receives its events.
    socket_.Reset();
}

std::string WinsockEndpoint::EnsureSocket()
{
    if (socket_.Valid())
        return {};
    if (!winsock_.Started())
        return "Windows Sockets could not be started";
    if (!events_.Handle())
        return ErrorText(GetLastError());
    socket_ = SocketHandle(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!socket_.Valid())
        return ErrorText(unsigned(WSAGetLastError()));
    setsockopt(socket_.Get(), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&WantedSendBufferBytes),
               sizeof WantedSendBufferBytes);
    setsockopt(socket_.Get(), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&WantedReceiveBufferBytes),
               sizeof WantedReceiveBufferBytes);
    IgnorePortUnreachable(socket_.Get());
    if (sendThrough_ != 0)
        BindSends();
    // Also makes the socket non-blocking.
    return Watch(FD_WRITE);
}

std::string WinsockEndpoint::Watch(long events)
{
    if (WSAAsyncSelect(socket_.Get(), events_.Handle(), SocketEvent, events) != 0)
        return ErrorText(unsigned(WSAGetLastError()));
    return {};
}

BindResult WinsockEndpoint::Bind(std::uint16_t localPort)
{
    if (std::string problem = EnsureSocket(); !problem.empty())
        return {BindError::Other, problem};
    // No other socket may take the port beside ours, not even one that asks to share it.
    const BOOL exclusive = TRUE;
    setsockopt(socket_.Get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(localPort);
    if (bind(socket_.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        const int error = WSAGetLastError();
        const std::string words = ErrorText(unsigned(error));
        if (error == WSAEADDRINUSE)
            return {BindError::PortInUse, words};
        // Windows says "access denied" when another program holds the port exclusively
        // or the port lies in a range the system reserved.
        if (error == WSAEACCES)
            return {BindError::PermissionDenied, words};
        return {BindError::Other, words};
    }
    receiveBuffer_.Allocate();
    bound_ = true;
    if (std::string problem = Watch(FD_READ | FD_WRITE); !problem.empty())
        return {BindError::Other, problem};
    return {};
}

const std::vector<NetworkInterface>& WinsockEndpoint::Interfaces() const
{
    // Only the adapter API knows each interface's name, number, kind, carrier and
    // routes. Its DLL costs more than all the rest of start-up's network work, so
    // start-up takes Winsock's own list, and the watch, started once the window is up,
    // reads the adapter API on a thread of its own.
    if (!watched_) {
        watched_ = true;
        interfaces_ = WinsockInterfaces();
        // The watch starts from the message loop.
        if (loopRunning_ && events_.Handle())
            PostMessageW(events_.Handle(), LoopRunning, 0, 0);
    }
    return interfaces_;
}

void WinsockEndpoint::SendThrough(unsigned interfaceIndex)
{
    if (interfaceIndex == sendThrough_)
        return;
    sendThrough_ = interfaceIndex;
    BindSends();
}

void WinsockEndpoint::BindSends()
{
    // Windows sends by the best route, and ignores MSG_DONTROUTE: a VPN's route to part
    // of the LAN would take those hosts' datagrams into the tunnel. The number goes in
    // network byte order.
    const DWORD index = htonl(sendThrough_);
    if (socket_.Valid())
        setsockopt(socket_.Get(), IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&index), sizeof index);
}

void WinsockEndpoint::StartWatch()
{
    if (!watch_) {
        watch_ = std::make_unique<InterfaceWatch>(
            events_.Handle(), [this](InterfaceWatch::Reading reading) { Take(std::move(reading)); });
    }
}

void WinsockEndpoint::RefreshInterfaces()
{
    // Something may have changed that the watch has yet to see: a line sent right after
    // a cable came in goes to the network it brought, not to the one before.
    if (watch_ && watchedWhole_)
        watch_->CatchUp();
}

void WinsockEndpoint::Take(InterfaceWatch::Reading reading)
{
    const bool first = !watchedWhole_;
    watchedWhole_ = true;
    if (reading.interfaces != interfaces_) {
        interfaces_ = std::move(reading.interfaces);
        if (InterfacesChanged)
            InterfacesChanged();
    }
    // The sends that waited for the interfaces to bind them to go on.
    if (first)
        RoomAgain();
}

std::string WinsockEndpoint::LocalHostName() const
{
    // In UTF-16, whatever its script: gethostname would give it in the ANSI code page,
    // which cannot hold every letter. Asked for its size first, so no length is too long.
    DWORD size = 0;
    GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
    if (GetLastError() != ERROR_MORE_DATA || size == 0)
        return {};
    std::wstring name(size, L'\0');
    if (!GetComputerNameExW(ComputerNameDnsHostname, name.data(), &size))
        return {};
    name.resize(size);
    return ToUtf8(name);
}

SendResult WinsockEndpoint::SendTo(const Destination& to, std::string_view bytes)
{
    if (std::string problem = EnsureSocket(); !problem.empty())
        return {SendStatus::Failed, problem};
    // Winsock's list at start-up knows no interface numbers: a line sent before the
    // watch's first list, moments after the window shows, waits for it.
    if (watched_ && !watchedWhole_) {
        waitingForRoom_ = true;
        return {SendStatus::WouldBlock, {}};
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(to.address);
    remote.sin_port = htons(to.port);

    if (sendto(socket_.Get(), bytes.data(), int(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&remote),
               sizeof remote)
        != SOCKET_ERROR)
        return {};
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
        // The failed send re-arms FD_WRITE: it comes once the socket has room.
        waitingForRoom_ = true;
        return {SendStatus::WouldBlock, {}};
    }
    if (error == WSAENOBUFS) {
        // The system's own shortage brings no FD_WRITE; try again shortly.
        waitingForRoom_ = true;
        shortOfBuffers_ = true;
        SetTimer(events_.Handle(), NoBufferRetryTimer, NoBufferRetryMs, nullptr);
        return {SendStatus::WouldBlock, {}};
    }
    return {SendStatus::Failed, ErrorText(unsigned(error))};
}

std::optional<Datagram> WinsockEndpoint::GetData()
{
    if (!bound_)
        return std::nullopt;
    for (int resets = 0; resets < MaxResetsSkipped; ++resets) {
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int received = recvfrom(socket_.Get(), receiveBuffer_.Data(), int(receiveBuffer_.Size()), 0,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received == SOCKET_ERROR) {
            if (WSAGetLastError() == WSAECONNRESET)
                continue;
            return std::nullopt;
        }
        return receiveBuffer_.Take(std::size_t(received), ntohl(from.sin_addr.s_addr));
    }
    return std::nullopt;
}

void WinsockEndpoint::WaitForRoom(std::chrono::milliseconds longest)
{
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(longest.count(), 0, INT_MAX);
    // The system's shortage of buffers shows in no select: it only passes.
    if (!socket_.Valid() || shortOfBuffers_) {
        Sleep(DWORD(std::min<std::chrono::milliseconds::rep>(ms, NoBufferRetryMs)));
        return;
    }
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(socket_.Get(), &writable);
    timeval timeout{long(ms / 1000), long(ms % 1000 * 1000)};
    select(0, nullptr, &writable, nullptr, &timeout);
}

void WinsockEndpoint::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == LoopRunning) {
        loopRunning_ = true;
        if (watched_)
            StartWatch();
        return;
    }
    if (watch_ && watch_->OnMessage(message, wParam))
        return;
    if (message == WM_TIMER && wParam == NoBufferRetryTimer) {
        KillTimer(events_.Handle(), NoBufferRetryTimer);
        RoomAgain();
        return;
    }
    if (message != SocketEvent || SOCKET(wParam) != socket_.Get())
        return;
    switch (WSAGETSELECTEVENT(lParam)) {
    case FD_READ:
        // Each read re-enables FD_READ, and Wine posts a notice for every read that
        // leaves datagrams waiting: hundreds a batch. Off while reading; turned on again
        // it posts one if datagrams are still waiting, behind what came meanwhile.
        Watch(FD_WRITE);
        if (DataArrival)
            DataArrival();
        Watch(FD_READ | FD_WRITE);
        break;
    case FD_WRITE:
        RoomAgain();
        break;
    default:
        break;
    }
}

void WinsockEndpoint::RoomAgain()
{
    if (!waitingForRoom_)
        return;
    waitingForRoom_ = false;
    shortOfBuffers_ = false;
    KillTimer(events_.Handle(), NoBufferRetryTimer);
    if (SendReady)
        SendReady();
}

} // namespace subnetchat::win32
