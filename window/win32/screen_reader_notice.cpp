/*
 * Raises a UI Automation notification for a window through functions looked up at run time. Say
 * first asks whether a screen reader runs, then has Load find the functions, and only then calls
 * them. If any check fails, it returns silently.
 */
#include "window/win32/screen_reader_notice.h"

#include "net/win32/system_function.h"

namespace subnetchat::win32 {

namespace {

// UI Automation's NotificationKind_ItemAdded and NotificationProcessing_MostRecent:
// when several wait, a screen reader says the newest.
constexpr int ItemAdded = 0;
constexpr int MostRecent = 3;

} // namespace

ScreenReaderNotice::ScreenReaderNotice(HWND element)
    : element_(element)
{
}

ScreenReaderNotice::~ScreenReaderNotice()
{
    if (strings_)
        FreeLibrary(strings_);
    if (automation_)
        FreeLibrary(automation_);
}

bool ScreenReaderNotice::Load()
{
    // Looked up once, whatever comes of it: a function not found then stays null, and each later
    // call returns false without trying again.
    if (!looked_) {
        looked_ = true;
        automation_ = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        strings_ = LoadLibraryExW(L"oleaut32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        clientsAreListening_ = SystemFunction<ClientsAreListening>(automation_, "UiaClientsAreListening");
        hostProvider_ = SystemFunction<HostProviderFromHwnd>(automation_, "UiaHostProviderFromHwnd");
        raiseNotification_ = SystemFunction<RaiseNotificationEvent>(automation_, "UiaRaiseNotificationEvent");
        allocString_ = SystemFunction<AllocString>(strings_, "SysAllocString");
        freeString_ = SystemFunction<FreeString>(strings_, "SysFreeString");
    }
    return clientsAreListening_ && hostProvider_ && raiseNotification_ && allocString_ && freeString_;
}

void ScreenReaderNotice::Say(const std::wstring& text)
{
    // Screen readers say that they run; until one does, nothing is loaded.
    BOOL screenReader = FALSE;
    // The order matters: clientsAreListening_ may be called only after Load has returned true.
    if (!SystemParametersInfoW(SPI_GETSCREENREADER, 0, &screenReader, 0) || !screenReader || !Load()
        || !clientsAreListening_())
        return;
    IUnknown* provider = nullptr;
    if (FAILED(hostProvider_(element_, &provider)) || !provider)
        return;
    const BSTR said = allocString_(text.c_str());
    const BSTR activity = allocString_(L"subnetchat.arrival");
    if (said && activity)
        raiseNotification_(provider, ItemAdded, MostRecent, said, activity);
    // Freed even when one allocation failed, as SysFreeString ignores null.
    freeString_(activity);
    freeString_(said);
    // Gives back the reference that came with the provider.
    provider->Release();
}

} // namespace subnetchat::win32
