#pragma once

#include <windows.h>

#include <oleacc.h>

#include <string>

namespace subnetchat::win32 {

// The description that screen readers read after a control's name (Narrator and NVDA
// read a button's after its name and role), set through Windows' dynamic annotation
// (IAccPropServices). ole32 and oleacc are loaded the first time, so that the program
// links neither. Where the system has no annotation (Wine's returns E_NOTIMPL), a
// control keeps the description it had: none for a button.
class AccessibleDescription {
public:
    explicit AccessibleDescription(HWND control);
    ~AccessibleDescription();
    AccessibleDescription(const AccessibleDescription&) = delete;
    AccessibleDescription& operator=(const AccessibleDescription&) = delete;

    // Whether the system took it.
    bool Set(const std::wstring& text);

private:
    [[nodiscard]] bool Load();

    using Initialize = HRESULT(WINAPI*)(LPVOID, DWORD);
    using Uninitialize = void(WINAPI*)();
    using CreateInstance = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);

    HWND control_;
    bool looked_ = false;
    bool set_ = false;
    HMODULE com_ = nullptr; // ole32
    Uninitialize uninitialize_ = nullptr;
    bool comStarted_ = false; // by this object, which ends it again
    IAccPropServices* services_ = nullptr;
};

} // namespace subnetchat::win32
