#pragma once

#include "net/local_network.h"
#include "net/win32/ip_helper.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace subnetchat::win32 {

// What the quick tables say: every IPv4 address, every IPv4 route, and the state of each
// interface that holds an address. A few milliseconds where the adapter list takes a second.
using QuickTables = std::vector<std::tuple<int, unsigned long, std::uint32_t, unsigned long, unsigned long>>;
[[nodiscard]] QuickTables ReadQuickTables(const IpHelper& api);

// The interfaces as Windows describes them, read once and then again each time Windows
// tells of a change of an interface, an IPv4 address or a route, once for a burst of
// them; where those notices never come (Wine registers them and sends none), a few quick
// tables are compared once a second, and the interfaces read when they differ. On a
// computer of a few interfaces a reading takes milliseconds, and is made on the window's
// thread; with many (a host of containers: a second and more under Wine), on a thread
// of its own, so that the window never waits for it. Runs on the window's thread, from
// the messages and timers of the window given, which hands them to OnMessage.
class InterfaceWatch {
public:
    struct Reading {
        std::vector<NetworkInterface> interfaces;
        QuickTables quickTables; // as they were just before; empty where there are none
        ULONGLONG readAt = 0;    // GetTickCount64() as the reading began
    };

    // Starts watching; read gets each reading, on the window's thread.
    InterfaceWatch(HWND window, std::function<void(Reading)> read);
    ~InterfaceWatch();
    InterfaceWatch(const InterfaceWatch&) = delete;
    InterfaceWatch& operator=(const InterfaceWatch&) = delete;

    // For the window's messages and timers; true when it was one of the watch's.
    bool OnMessage(UINT message, WPARAM wParam);
    // Before a line, without notices: compares the quick tables now, and reads the
    // interfaces here and now when they differ.
    void CatchUp();
    // Whether Windows' notices of changes come: then a change is told within moments.
    [[nodiscard]] bool Notified() const { return notified_; }

private:
    static DWORD WINAPI ReadApart(void* watch);
    [[nodiscard]] Reading ReadNow() const;
    void Look();
    void Deliver(Reading reading);

    HWND window_;
    std::function<void(Reading)> read_;
    IpHelper api_;
    bool adapterApi_ = false;
    bool quickTables_ = false;
    bool apart_ = false;    // readings on a thread of their own
    bool notified_ = false;
    std::array<HANDLE, 3> notices_{};
    QuickTables lastQuick_;
    ULONGLONG lastReadAt_ = 0;
    bool settling_ = false;   // a burst of notices is coming in
    HANDLE reader_ = nullptr; // the thread of the reading under way
    bool lookAgain_ = false;  // a change came while it read
    std::mutex mutex_;
    std::optional<Reading> readApart_;
};

} // namespace subnetchat::win32
