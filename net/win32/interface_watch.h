#pragma once

#include "net/local_network.h"

#include <windows.h>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace subnetchat::win32 {

// The interfaces as Windows describes them, read on a thread of its own so that the
// window never waits for the adapter API (which takes a second and more under Wine on a
// host of a few hundred links). The thread reads them once, then again each time Windows
// tells of a change of an interface, an IPv4 address or a route, once for a burst of
// them; where those notices never come (Wine registers them and sends none), it checks
// once a second a few quick tables for a change. Each list that differs from the last
// is posted to the window.
class InterfaceWatch {
public:
    // Posts message `arrived` to window for each new list; Take() then has it.
    InterfaceWatch(HWND window, UINT arrived);
    ~InterfaceWatch();
    InterfaceWatch(const InterfaceWatch&) = delete;
    InterfaceWatch& operator=(const InterfaceWatch&) = delete;

    // On the window's thread: the newest list since the last Take, if any.
    [[nodiscard]] std::optional<std::vector<NetworkInterface>> Take();

private:
    void Run();
    void Post(std::vector<NetworkInterface> interfaces);

    HWND window_;
    UINT arrived_;
    HANDLE wake_;  // set by Windows' notices
    HANDLE stop_;  // set as the watch goes
    std::mutex mutex_;
    std::optional<std::vector<NetworkInterface>> latest_;
    std::thread thread_; // last: it starts once everything above is there
};

} // namespace subnetchat::win32
