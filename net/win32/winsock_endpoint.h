#pragma once

#include "net/endpoint.h"
#include "net/win32/ip_helper.h"
#include "net/win32/message_window.h"
#include "net/win32/receive_buffer.h"
#include "net/win32/socket_handle.h"

#include <vector>

namespace subnetchat::win32 {

// A UDP endpoint on a Winsock 2 socket whose events come through the message loop
// (WSAAsyncSelect): FD_READ raises DataArrival, FD_WRITE after a full socket SendReady.
class WinsockEndpoint final : public DatagramEndpoint {
public:
    WinsockEndpoint();
    ~WinsockEndpoint() override;

    BindResult Bind(std::uint16_t localPort) override;
    [[nodiscard]] std::vector<NetworkInterface> Interfaces() const override;
    [[nodiscard]] std::string LocalHostName() const override;
    std::optional<Datagram> GetData() override;

protected:
    SendResult SendTo(const Destination& to, std::string_view bytes) override;

private:
    // The socket's events to the message window; empty when all went well.
    std::string EnsureSocket();
    std::string Watch(long events);
    void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void RoomAgain();

    WinsockLibrary winsock_;
    MessageWindow events_;
    SocketHandle socket_;
    ReceiveBuffer receiveBuffer_;
    mutable IpHelper adapterApi_; // loaded at its first use
    bool loopRunning_ = false;
    bool bound_ = false;
    bool waitingForRoom_ = false;
};

} // namespace subnetchat::win32
