// Stands in for Windows' netsh.exe under Wine, whose netsh has no firewall: appends its
// command line, as UTF-8, one line a call, to the file that SUBNETCHAT_NETSH_LOG names,
// and fails as netsh fails when it cannot change the firewall.
#include "net/win32/utf16.h"

#include <windows.h>

#include <string>

int wmain()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"SUBNETCHAT_NETSH_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 2;
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    const std::string line = subnetchat::win32::ToUtf8(GetCommandLineW()) + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return 1;
}
