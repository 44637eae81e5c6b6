#pragma once

#include "net/endpoint.h"
#include "net/linux/datagram_batch.h"
#include "net/linux/interface_watch.h"

#include <QSocketNotifier>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace subnetchat::linux_qt {

// A UDP endpoint on a non-blocking POSIX socket, watched by the Qt event loop.
class UdpEndpoint final : public DatagramEndpoint {
public:
    UdpEndpoint();
    ~UdpEndpoint() override;

    BindResult Bind(std::uint16_t localPort) override;
    // Binds with plain system calls, before the application object exists, so that the
    // program can give up the right to bind low ports before Qt starts any thread.
    // Bind with the same port then reports this outcome and watches the socket.
    void BindAhead(std::uint16_t localPort);
    // Watched from the first look on, which must come once the application object exists.
    [[nodiscard]] const std::vector<NetworkInterface>& Interfaces() const override;
    void SendThrough(unsigned interfaceIndex) override;
    [[nodiscard]] std::string LocalHostName() const override;
    std::optional<Datagram> GetData() override;
    void WaitForRoom(std::chrono::milliseconds longest) override;

    // For tests: what the system granted of the buffer sizes asked for, SO_SNDBUF or
    // SO_RCVBUF; 0 before there is a socket.
    [[nodiscard]] int GrantedBufferBytes(int option) const;

protected:
    SendResult SendTo(const Destination& to, std::string_view bytes) override;

private:
    struct BoundAhead {
        std::uint16_t port;
        BindResult result;
    };

    bool OpenSocket();
    bool EnsureSocket();
    BindResult BindSocket(std::uint16_t localPort);
    void WatchForRoom(bool systemShortOfBuffers);
    void RoomAgain();
    void Readable();
    void BindSends();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    std::unique_ptr<QTimer> retry_;
    std::unique_ptr<DatagramBatch> received_;
    std::optional<BoundAhead> boundAhead_;
    mutable std::unique_ptr<InterfaceWatch> watch_;
    unsigned sendThrough_ = 0; // the interface every datagram leaves by; 0 for none
};

} // namespace subnetchat::linux_qt
