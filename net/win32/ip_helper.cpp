/*
 * Loads iphlpapi.dll at run time and looks up its functions by name. Load must have returned true
 * before the first five pointers are called; the others may still be null then and need a test
 * each. The pointers lead into the DLL, so they hold only as long as the IpHelper that loaded it.
 */
#include "net/win32/ip_helper.h"

#include "net/win32/system_function.h"

namespace subnetchat::win32 {

namespace {

template <typename Function> bool Find(HMODULE module, const char* name, Function& function)
{
    function = SystemFunction<Function>(module, name);
    return function != nullptr;
}

} // namespace

IpHelper::~IpHelper()
{
    if (module_)
        FreeLibrary(module_);
}

bool IpHelper::Load()
{
    if (tried_)
        return module_ != nullptr;
    // Set before the attempt, so a failure is remembered and not tried again.
    tried_ = true;
    // Only Windows' own copy: a DLL of that name beside the program or in the current
    // directory is never loaded in its place.
    HMODULE module = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module)
        return false;
    if (!Find(module, "GetAdaptersAddresses", getAdaptersAddresses) || !Find(module, "GetIfTable2", getIfTable2)
        || !Find(module, "GetIpForwardTable2", getIpForwardTable2) || !Find(module, "GetBestRoute2", getBestRoute2)
        || !Find(module, "FreeMibTable", freeMibTable)) {
        // The pointers found so far would lead into an unloaded DLL, so all five are cleared.
        FreeLibrary(module);
        getAdaptersAddresses = nullptr;
        getIfTable2 = nullptr;
        getIpForwardTable2 = nullptr;
        getBestRoute2 = nullptr;
        freeMibTable = nullptr;
        return false;
    }
    // Set only once the five required functions are found: a later Load reads success from it.
    module_ = module;
    Find(module, "NotifyIpInterfaceChange", notifyIpInterfaceChange);
    Find(module, "NotifyUnicastIpAddressChange", notifyUnicastIpAddressChange);
    Find(module, "NotifyRouteChange2", notifyRouteChange2);
    Find(module, "CancelMibChangeNotify2", cancelMibChangeNotify2);
    Find(module, "GetUnicastIpAddressTable", getUnicastIpAddressTable);
    Find(module, "GetIfEntry2", getIfEntry2);
    Find(module, "GetNumberOfInterfaces", getNumberOfInterfaces);
    return true;
}

} // namespace subnetchat::win32
