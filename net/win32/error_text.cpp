#include "net/win32/error_text.h"

#include "net/win32/utf16.h"

#include <windows.h>

namespace subnetchat::win32 {

std::string ErrorText(unsigned long code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring words(buffer ? buffer : L"", length);
    LocalFree(buffer);
    // The system ends its sentences with a full stop and a line break; ours add their own.
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.'))
        words.pop_back();
    const std::string number = "error " + std::to_string(code);
    return words.empty() ? number : ToUtf8(words) + " (" + number + ")";
}

} // namespace subnetchat::win32
