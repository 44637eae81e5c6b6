#pragma once

#include "net/endpoint.h"

#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <vector>

namespace subnetchat {

// A UDP endpoint on a non-blocking POSIX socket, watched by the Qt event loop.
class UdpEndpoint final : public DatagramEndpoint {
public:
    UdpEndpoint();
    ~UdpEndpoint() override;

    BindResult Bind(std::uint16_t localPort) override;
    [[nodiscard]] std::string LocalIP() const override;
    [[nodiscard]] std::vector<std::string> LocalIPs() const override;
    [[nodiscard]] std::string LocalHostName() const override;
    SendResult SendData(std::string_view bytes) override;
    std::optional<Datagram> GetData() override;

    // What the system granted, for checks and figures.
    [[nodiscard]] int SendBufferBytes() const;
    [[nodiscard]] int ReceiveBufferBytes() const;

private:
    bool EnsureSocket();
    void WatchForRoom(bool systemShortOfBuffers);
    void RoomAgain();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    std::unique_ptr<QTimer> retry_;
    std::vector<char> receiveBuffer_;
};

} // namespace subnetchat
