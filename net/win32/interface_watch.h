#pragma once

#include "net/local_network.h"
#include "net/win32/ip_helper.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <tuple>
#include <optional>
#include <thread>
#include <vector>

namespace subnetchat::win32 {

// What the quick tables say: every IPv4 address, every IPv4 route, and the state of each
// interface that holds an address. A few milliseconds where the adapter list takes a second.
using QuickTables = std::vector<std::tuple<int, unsigned long, std::uint32_t, unsigned long, unsigned long>>;
[[nodiscard]] QuickTables ReadQuickTables(const IpHelper& api);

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

    struct Reading {
        std::vector<NetworkInterface> interfaces;
        QuickTables quickTables; // as they were just before; empty without notices or tables
        ULONGLONG readAt = 0;    // GetTickCount64() as the reading began
    };

    // On the window's thread: the newest reading since the last Take, if any.
    [[nodiscard]] std::optional<Reading> Take();
    // Whether Windows' notices of changes come: then a change is told within moments.
    [[nodiscard]] bool Notified() const { return notified_; }

private:
    void Run();
    void Post(Reading reading);

    HWND window_;
    UINT arrived_;
    HANDLE wake_;  // set by Windows' notices
    HANDLE stop_;  // set as the watch goes
    std::mutex mutex_;
    std::optional<Reading> latest_;
    std::atomic<bool> notified_ = false;
    std::thread thread_; // last: it starts once everything above is there
};

} // namespace subnetchat::win32
