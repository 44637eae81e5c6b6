#include "net/win32/interface_watch.h"

#include "net/win32/local_addresses.h"
#include "net/win32/message_window_ids.h"
#include "net/win32/network_interfaces.h"

#include <utility>

namespace subnetchat::win32 {

namespace {

// A change comes in bursts (an address, then its routes); the interfaces are read once
// the burst has had this long to arrive.
constexpr UINT SettleMs = 150;
// Without notices: how often the quick tables are compared.
constexpr UINT CheckMs = 1000;
// Past this many interfaces a reading may take long enough to be felt, and goes apart.
constexpr DWORD InterfacesReadHere = 32;
constexpr SIZE_T ReaderStackBytes = 256 * 1024;

// Windows calls these on a thread of its own: they only post to the window.
void CALLBACK OnInterfaceChange(PVOID window, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE)
{
    PostMessageW(static_cast<HWND>(window), InterfaceNoticeMessage, 0, 0);
}

void CALLBACK OnAddressChange(PVOID window, PMIB_UNICASTIPADDRESS_ROW, MIB_NOTIFICATION_TYPE)
{
    PostMessageW(static_cast<HWND>(window), InterfaceNoticeMessage, 0, 0);
}

void CALLBACK OnRouteChange(PVOID window, PMIB_IPFORWARD_ROW2, MIB_NOTIFICATION_TYPE)
{
    PostMessageW(static_cast<HWND>(window), InterfaceNoticeMessage, 0, 0);
}

} // namespace

QuickTables ReadQuickTables(const IpHelper& api)
{
    QuickTables tables;
    if (!api.getUnicastIpAddressTable || !api.getIfEntry2)
        return tables;
    PMIB_UNICASTIPADDRESS_TABLE addresses = nullptr;
    if (api.getUnicastIpAddressTable(AF_INET, &addresses) == NO_ERROR) {
        for (ULONG i = 0; i < addresses->NumEntries; ++i) {
            const MIB_UNICASTIPADDRESS_ROW& row = addresses->Table[i];
            tables.emplace_back(0, row.InterfaceIndex, row.Address.Ipv4.sin_addr.s_addr, row.OnLinkPrefixLength,
                                row.DadState);
            MIB_IF_ROW2 state{};
            state.InterfaceIndex = row.InterfaceIndex;
            if (api.getIfEntry2(&state) == NO_ERROR)
                tables.emplace_back(1, row.InterfaceIndex, state.AdminStatus, state.OperStatus,
                                    state.MediaConnectState);
        }
        api.freeMibTable(addresses);
    }
    PMIB_IPFORWARD_TABLE2 routes = nullptr;
    if (api.getIpForwardTable2(AF_INET, &routes) == NO_ERROR) {
        for (ULONG i = 0; i < routes->NumEntries; ++i) {
            const MIB_IPFORWARD_ROW2& row = routes->Table[i];
            tables.emplace_back(2, row.InterfaceIndex, row.DestinationPrefix.Prefix.Ipv4.sin_addr.s_addr,
                                row.DestinationPrefix.PrefixLength, row.Metric);
            tables.emplace_back(3, row.InterfaceIndex, row.NextHop.Ipv4.sin_addr.s_addr, 0, 0);
        }
        api.freeMibTable(routes);
    }
    return tables;
}

InterfaceWatch::InterfaceWatch(HWND window, std::function<void(Reading)> read)
    : window_(window)
    , read_(std::move(read))
{
    adapterApi_ = api_.Load();
    quickTables_ = adapterApi_ && api_.getUnicastIpAddressTable && api_.getIfEntry2;
    DWORD count = 0;
    apart_ = adapterApi_ && api_.getNumberOfInterfaces && api_.getNumberOfInterfaces(&count) == NO_ERROR
        && count > InterfacesReadHere;
    if (adapterApi_ && api_.notifyIpInterfaceChange && api_.notifyUnicastIpAddressChange && api_.notifyRouteChange2
        && api_.cancelMibChangeNotify2) {
        api_.notifyIpInterfaceChange(AF_INET, &OnInterfaceChange, window_, FALSE, &notices_[0]);
        api_.notifyUnicastIpAddressChange(AF_INET, &OnAddressChange, window_, FALSE, &notices_[1]);
        api_.notifyRouteChange2(AF_INET, &OnRouteChange, window_, FALSE, &notices_[2]);
    }
    notified_ = notices_[0] && notices_[1] && notices_[2];
    if (!notified_)
        SetTimer(window_, InterfaceCheckTimer, CheckMs, nullptr);
    Look();
}

InterfaceWatch::~InterfaceWatch()
{
    // Returns once no callback runs any more.
    for (HANDLE notice : notices_) {
        if (notice)
            api_.cancelMibChangeNotify2(notice);
    }
    KillTimer(window_, InterfaceSettleTimer);
    KillTimer(window_, InterfaceCheckTimer);
    if (reader_) {
        WaitForSingleObject(reader_, INFINITE);
        CloseHandle(reader_);
    }
}

InterfaceWatch::Reading InterfaceWatch::ReadNow() const
{
    // The quick tables first: a change between the two is seen at the next comparison.
    Reading reading;
    reading.readAt = GetTickCount64();
    if (quickTables_)
        reading.quickTables = ReadQuickTables(api_);
    reading.interfaces = adapterApi_ ? ReadInterfaces(api_) : WinsockInterfaces();
    return reading;
}

DWORD WINAPI InterfaceWatch::ReadApart(void* watch)
{
    auto* self = static_cast<InterfaceWatch*>(watch);
    Reading reading = self->ReadNow();
    {
        const std::lock_guard<std::mutex> lock(self->mutex_);
        self->readApart_ = std::move(reading);
    }
    PostMessageW(self->window_, InterfacesReadApartMessage, 0, 0);
    return 0;
}

void InterfaceWatch::Deliver(Reading reading)
{
    // A reading made apart may be older than one the window made itself meanwhile.
    if (reading.readAt < lastReadAt_)
        return;
    lastReadAt_ = reading.readAt;
    lastQuick_ = reading.quickTables;
    read_(std::move(reading));
}

void InterfaceWatch::Look()
{
    if (!apart_) {
        Deliver(ReadNow());
        return;
    }
    if (reader_) {
        lookAgain_ = true;
        return;
    }
    // A small stack: a thread's memory stays with the process under Wine.
    reader_ = CreateThread(nullptr, ReaderStackBytes, &InterfaceWatch::ReadApart, this,
                           STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!reader_) {
        apart_ = false;
        Look();
    }
}

void InterfaceWatch::CatchUp()
{
    if (notified_ || !quickTables_ || ReadQuickTables(api_) == lastQuick_)
        return;
    Deliver(ReadNow());
}

bool InterfaceWatch::OnMessage(UINT message, WPARAM wParam)
{
    if (message == InterfaceNoticeMessage) {
        // Once for the burst: the first notice sets the timer, the later ones join it.
        if (!settling_) {
            settling_ = SetTimer(window_, InterfaceSettleTimer, SettleMs, nullptr) != 0;
            if (!settling_)
                Look();
        }
        return true;
    }
    if (message == WM_TIMER && wParam == InterfaceSettleTimer) {
        KillTimer(window_, InterfaceSettleTimer);
        settling_ = false;
        Look();
        return true;
    }
    if (message == WM_TIMER && wParam == InterfaceCheckTimer) {
        if (!reader_ && (!quickTables_ || ReadQuickTables(api_) != lastQuick_))
            Look();
        return true;
    }
    if (message == InterfacesReadApartMessage) {
        std::optional<Reading> reading;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            reading = std::exchange(readApart_, std::nullopt);
        }
        if (reader_) {
            WaitForSingleObject(reader_, INFINITE);
            CloseHandle(reader_);
            reader_ = nullptr;
        }
        if (reading)
            Deliver(std::move(*reading));
        if (std::exchange(lookAgain_, false))
            Look();
        return true;
    }
    return false;
}

} // namespace subnetchat::win32
