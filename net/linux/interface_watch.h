#pragma once

#include "net/local_network.h"

#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace subnetchat::linux_qt {

// The interfaces as the kernel last described them, kept up to date from its routing
// socket: subscribed to the changes of links, IPv4 addresses and IPv4 routes, read by
// the event loop. The table is read again only after the kernel told of a change, once
// for a burst of them, so an idle program wakes for nothing and a look at the list
// costs nothing however many links there are.
class InterfaceWatch {
public:
    // changed runs from the event loop whenever the list has changed.
    explicit InterfaceWatch(std::function<void()> changed);
    ~InterfaceWatch();
    InterfaceWatch(const InterfaceWatch&) = delete;
    InterfaceWatch& operator=(const InterfaceWatch&) = delete;

    // The list; read again first if the kernel has told of a change not yet read, so
    // that a line sent right after a change goes where the change says.
    [[nodiscard]] const std::vector<NetworkInterface>& Interfaces();

private:
    // Takes every notice waiting; true when one told of a change.
    bool TakeNotices();
    void ReadAgain();

    int fd_ = -1;
    std::function<void()> changed_;
    std::unique_ptr<QSocketNotifier> notices_;
    std::unique_ptr<QTimer> settle_;
    std::vector<NetworkInterface> interfaces_;
    bool stale_ = false;
};

} // namespace subnetchat::linux_qt
