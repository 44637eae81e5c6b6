#pragma once

#include <windows.h>

#include <oleauto.h>
#include <unknwn.h>

#include <string>

namespace subnetchat::win32 {

// Tells screen readers something about a window that they would not see for
// themselves, as a UI Automation notification. Windows has those from Windows 10
// version 1709 on: they are looked up at run time, the first time a screen reader runs,
// and where there are none nothing is said.
class ScreenReaderNotice {
public:
    explicit ScreenReaderNotice(HWND element);
    ~ScreenReaderNotice();
    ScreenReaderNotice(const ScreenReaderNotice&) = delete;
    ScreenReaderNotice& operator=(const ScreenReaderNotice&) = delete;

    void Say(const std::wstring& text);

private:
    [[nodiscard]] bool Load();

    using ClientsAreListening = BOOL(WINAPI*)();
    using HostProviderFromHwnd = HRESULT(WINAPI*)(HWND, IUnknown**);
    using RaiseNotificationEvent = HRESULT(WINAPI*)(IUnknown*, int, int, BSTR, BSTR);
    using AllocString = BSTR(WINAPI*)(const OLECHAR*);
    using FreeString = void(WINAPI*)(BSTR);

    HWND element_;
    bool looked_ = false;
    HMODULE automation_ = nullptr;
    HMODULE strings_ = nullptr; // oleaut32, for the strings a notification takes
    ClientsAreListening clientsAreListening_ = nullptr;
    HostProviderFromHwnd hostProvider_ = nullptr;
    RaiseNotificationEvent raiseNotification_ = nullptr;
    AllocString allocString_ = nullptr;
    FreeString freeString_ = nullptr;
};

} // namespace subnetchat::win32
