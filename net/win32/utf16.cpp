/*
 * Converts text between UTF-8 and UTF-16 by calling the Windows API twice each way: first to
 * measure, then to fill a string of that length.
 */
#include "net/win32/utf16.h"

#include <windows.h>

namespace subnetchat::win32 {

namespace {

std::wstring Widen(std::string_view text, UINT codePage)
{
    // The API calls treat a length of zero as an error, so empty text is answered here.
    if (text.empty())
        return {};
    // Given an explicit length, the count includes no terminating null.
    const int length = MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

} // namespace

std::wstring ToUtf16(std::string_view utf8)
{
    return Widen(utf8, CP_UTF8);
}

std::string ToUtf8(std::wstring_view utf16)
{
    if (utf16.empty())
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), narrow.data(), length, nullptr, nullptr);
    return narrow;
}

} // namespace subnetchat::win32
