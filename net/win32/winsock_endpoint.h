#pragma once

#include "net/endpoint.h"
#include "net/win32/interface_watch.h"
#include "net/win32/message_window.h"
#include "net/win32/receive_buffer.h"
#include "net/win32/socket_handle.h"

#include <memory>
#include <vector>

namespace subnetchat::win32 {

// A UDP endpoint on a Winsock 2 socket whose events come through the message loop
// (WSAAsyncSelect): FD_READ raises DataArrival, FD_WRITE after a full socket SendReady.
class WinsockEndpoint final : public DatagramEndpoint {
public:
    WinsockEndpoint();
    ~WinsockEndpoint() override;

    BindResult Bind(std::uint16_t localPort) override;
    // From the first look on, kept up to date by an InterfaceWatch once the message loop
    // runs; until its first list arrives, Winsock's own list of addresses stands in.
    [[nodiscard]] const std::vector<NetworkInterface>& Interfaces() const override;
    void SendThrough(unsigned interfaceIndex) override;
    // Without Windows' notices (Wine), compares the quick tables with the watch's last.
    void RefreshInterfaces() override;
    [[nodiscard]] std::string LocalHostName() const override;
    std::optional<Datagram> GetData() override;
    void WaitForRoom(std::chrono::milliseconds longest) override;

protected:
    SendResult SendTo(const Destination& to, std::string_view bytes) override;

private:
    // The socket's events to the message window; empty when all went well.
    std::string EnsureSocket();
    std::string Watch(long events);
    void OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void RoomAgain();
    void BindSends();
    void StartWatch();
    void Take(InterfaceWatch::Reading reading);

    WinsockLibrary winsock_;
    MessageWindow events_;
    SocketHandle socket_;
    ReceiveBuffer receiveBuffer_;
    mutable std::vector<NetworkInterface> interfaces_;
    mutable bool watched_ = false; // the interfaces were asked for: they are to be watched
    std::unique_ptr<InterfaceWatch> watch_;
    bool loopRunning_ = false;
    bool watchedWhole_ = false; // the watch's first list has come
    unsigned sendThrough_ = 0;
    bool bound_ = false;
    bool waitingForRoom_ = false;
    bool shortOfBuffers_ = false; // the system's, not the socket's
};

} // namespace subnetchat::win32
