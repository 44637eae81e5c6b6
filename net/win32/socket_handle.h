/*
 * Ties Winsock's start and single sockets to the lifetime of objects. closesocket needs Winsock
 * still started, so a WinsockLibrary has to be created before the first SocketHandle and outlive
 * the last.
 */
#pragma once

#include <winsock2.h>

#include <utility>

namespace subnetchat::win32 {

// Holds Winsock loaded for as long as it lives; Windows counts the starts.
class WinsockLibrary {
public:
    // A failed start throws nothing and shows only in Started(); it does not count, so the
    // destructor must not balance it with a cleanup.
    WinsockLibrary() { started_ = WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
    ~WinsockLibrary()
    {
        if (started_)
            WSACleanup();
    }
    WinsockLibrary(const WinsockLibrary&) = delete;
    WinsockLibrary& operator=(const WinsockLibrary&) = delete;

    [[nodiscard]] bool Started() const { return started_; }

private:
    WSADATA data_{};
    bool started_ = false;
};

// One socket, closed with it.
class SocketHandle {
public:
    SocketHandle() = default;
    explicit SocketHandle(SOCKET socket)
        : socket_(socket)
    {
    }
    ~SocketHandle() { Reset(); }
    // The source is left invalid, so the socket has one owner and is closed once.
    SocketHandle(SocketHandle&& other) noexcept
        : socket_(std::exchange(other.socket_, INVALID_SOCKET))
    {
    }
    SocketHandle& operator=(SocketHandle&& other) noexcept
    {
        // Moving onto itself would otherwise close the socket it should keep.
        if (this != &other) {
            Reset();
            socket_ = std::exchange(other.socket_, INVALID_SOCKET);
        }
        return *this;
    }

    [[nodiscard]] SOCKET Get() const { return socket_; }
    [[nodiscard]] bool Valid() const { return socket_ != INVALID_SOCKET; }

    void Reset()
    {
        if (socket_ != INVALID_SOCKET)
            closesocket(std::exchange(socket_, INVALID_SOCKET));
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
};

} // namespace subnetchat::win32
