#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

namespace subnetchat::win32 {

// The adapter API of iphlpapi.dll, loaded on first use rather than linked: as an import
// it would load before the program's first line, with two more DLLs of its own, and hold
// the window back at every start.
class IpHelper {
public:
    IpHelper() = default;
    ~IpHelper();
    IpHelper(const IpHelper&) = delete;
    IpHelper& operator=(const IpHelper&) = delete;

    // Loads the DLL once; false when it or one of its functions is missing.
    bool Load();

    decltype(&::GetAdaptersAddresses) getAdaptersAddresses = nullptr;
    decltype(&::GetIfTable2) getIfTable2 = nullptr;
    decltype(&::GetIpForwardTable2) getIpForwardTable2 = nullptr;
    decltype(&::GetBestRoute2) getBestRoute2 = nullptr;
    decltype(&::FreeMibTable) freeMibTable = nullptr;

    // The notices of changes and the quick tables a check for changes reads; null where
    // the system lacks them, which the functions above do not depend on.
    decltype(&::NotifyIpInterfaceChange) notifyIpInterfaceChange = nullptr;
    decltype(&::NotifyUnicastIpAddressChange) notifyUnicastIpAddressChange = nullptr;
    decltype(&::NotifyRouteChange2) notifyRouteChange2 = nullptr;
    decltype(&::CancelMibChangeNotify2) cancelMibChangeNotify2 = nullptr;
    decltype(&::GetUnicastIpAddressTable) getUnicastIpAddressTable = nullptr;
    decltype(&::GetIfEntry2) getIfEntry2 = nullptr;
    decltype(&::GetNumberOfInterfaces) getNumberOfInterfaces = nullptr;

private:
    HMODULE module_ = nullptr;
    bool tried_ = false;
};

} // namespace subnetchat::win32
