#include "net/win32/interface_watch.h"

#include "net/win32/ip_helper.h"
#include "net/win32/local_addresses.h"
#include "net/win32/network_interfaces.h"

#include <array>
#include <tuple>
#include <utility>

namespace subnetchat::win32 {

namespace {

// A change comes in bursts (an address, then its routes); the lists are read once the
// burst has had this long to arrive.
constexpr DWORD SettleMs = 150;
// Without notices: how often the quick tables are compared.
constexpr DWORD CheckMs = 1000;

void CALLBACK OnInterfaceChange(PVOID wake, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE)
{
    SetEvent(static_cast<HANDLE>(wake));
}

void CALLBACK OnAddressChange(PVOID wake, PMIB_UNICASTIPADDRESS_ROW, MIB_NOTIFICATION_TYPE)
{
    SetEvent(static_cast<HANDLE>(wake));
}

void CALLBACK OnRouteChange(PVOID wake, PMIB_IPFORWARD_ROW2, MIB_NOTIFICATION_TYPE)
{
    SetEvent(static_cast<HANDLE>(wake));
}

// Windows' notices of changes, registered for as long as it lives. Working only when
// Windows gave a handle for each: Wine answers success and gives none.
class Notices {
public:
    Notices(const IpHelper& api, HANDLE wake)
        : api_(api)
    {
        if (!api.notifyIpInterfaceChange || !api.notifyUnicastIpAddressChange || !api.notifyRouteChange2
            || !api.cancelMibChangeNotify2)
            return;
        api.notifyIpInterfaceChange(AF_INET, &OnInterfaceChange, wake, FALSE, &handles_[0]);
        api.notifyUnicastIpAddressChange(AF_INET, &OnAddressChange, wake, FALSE, &handles_[1]);
        api.notifyRouteChange2(AF_INET, &OnRouteChange, wake, FALSE, &handles_[2]);
    }
    ~Notices()
    {
        // Returns once no callback runs any more.
        for (HANDLE handle : handles_) {
            if (handle)
                api_.cancelMibChangeNotify2(handle);
        }
    }
    Notices(const Notices&) = delete;
    Notices& operator=(const Notices&) = delete;

    [[nodiscard]] bool Working() const
    {
        return handles_[0] && handles_[1] && handles_[2];
    }

private:
    const IpHelper& api_;
    std::array<HANDLE, 3> handles_{};
};

} // namespace

QuickTables ReadQuickTables(const IpHelper& api)
{
    QuickTables print;
    if (!api.getUnicastIpAddressTable || !api.getIfEntry2)
        return print;
    PMIB_UNICASTIPADDRESS_TABLE addresses = nullptr;
    if (api.getUnicastIpAddressTable(AF_INET, &addresses) == NO_ERROR) {
        for (ULONG i = 0; i < addresses->NumEntries; ++i) {
            const MIB_UNICASTIPADDRESS_ROW& row = addresses->Table[i];
            print.emplace_back(0, row.InterfaceIndex, row.Address.Ipv4.sin_addr.s_addr, row.OnLinkPrefixLength,
                               row.DadState);
            MIB_IF_ROW2 state{};
            state.InterfaceIndex = row.InterfaceIndex;
            if (api.getIfEntry2(&state) == NO_ERROR)
                print.emplace_back(1, row.InterfaceIndex, state.AdminStatus, state.OperStatus,
                                   state.MediaConnectState);
        }
        api.freeMibTable(addresses);
    }
    PMIB_IPFORWARD_TABLE2 routes = nullptr;
    if (api.getIpForwardTable2(AF_INET, &routes) == NO_ERROR) {
        for (ULONG i = 0; i < routes->NumEntries; ++i) {
            const MIB_IPFORWARD_ROW2& row = routes->Table[i];
            print.emplace_back(2, row.InterfaceIndex, row.DestinationPrefix.Prefix.Ipv4.sin_addr.s_addr,
                               row.DestinationPrefix.PrefixLength, row.Metric);
            print.emplace_back(3, row.InterfaceIndex, row.NextHop.Ipv4.sin_addr.s_addr, 0, 0);
        }
        api.freeMibTable(routes);
    }
    return print;
}

InterfaceWatch::InterfaceWatch(HWND window, UINT arrived)
    : window_(window)
    , arrived_(arrived)
    , wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
    , stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    , thread_([this] { Run(); })
{
}

InterfaceWatch::~InterfaceWatch()
{
    if (stop_)
        SetEvent(stop_);
    thread_.join();
    if (wake_)
        CloseHandle(wake_);
    if (stop_)
        CloseHandle(stop_);
}

std::optional<InterfaceWatch::Reading> InterfaceWatch::Take()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(latest_, std::nullopt);
}

void InterfaceWatch::Post(Reading reading)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        latest_ = std::move(reading);
    }
    PostMessageW(window_, arrived_, 0, 0);
}

void InterfaceWatch::Run()
{
    IpHelper api;
    const bool adapterApi = api.Load();
    const bool quickTables = adapterApi && api.getUnicastIpAddressTable && api.getIfEntry2;
    const auto read = [&] {
        // The quick tables first: a change between the two readings is seen at the next check.
        const ULONGLONG began = GetTickCount64();
        QuickTables print = quickTables ? ReadQuickTables(api) : QuickTables();
        return Reading{adapterApi ? ReadInterfaces(api) : WinsockInterfaces(), std::move(print), began};
    };
    Reading last = read();
    Post(last);
    if (!wake_ || !stop_)
        return;
    const Notices notices(api, wake_);
    notified_ = notices.Working();
    // Without notices, a change is seen by comparing the quick tables; without those too,
    // by reading the lists whole.
    const HANDLE events[] = {stop_, wake_};
    for (;;) {
        const DWORD woke = WaitForMultipleObjects(2, events, FALSE, notified_ ? INFINITE : CheckMs);
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED)
            return;
        if (woke == WAIT_OBJECT_0 + 1) {
            if (WaitForSingleObject(stop_, SettleMs) == WAIT_OBJECT_0)
                return;
            ResetEvent(wake_); // the burst's later notices are read with it
        } else if (quickTables && ReadQuickTables(api) == last.quickTables) {
            continue;
        }
        Reading now = read();
        if (now.interfaces != last.interfaces || now.quickTables != last.quickTables) {
            last = now;
            Post(std::move(now));
        }
    }
}

} // namespace subnetchat::win32
