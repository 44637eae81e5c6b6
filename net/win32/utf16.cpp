/*
 * Converts between UTF-8 and UTF-16 with two system calls each, one without a buffer to learn the
 * length and one to fill it, and puts system error codes into words. A conversion that fails
 * reports length 0 and gives an empty string.
 */
#include "net/win32/utf16.h"

#include <windows.h>

namespace subnetchat::win32 {

namespace {

std::wstring Widen(std::string_view text, UINT codePage)
{
    // The system treats an input length of 0 as an error.
    if (text.empty())
        return {};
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

std::string ErrorText(unsigned long code)
{
    // With ALLOCATE_BUFFER the system wants the pointer's own address, hence the cast. It stays
    // null for a code without a text; otherwise it must go back through LocalFree.
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring words(buffer ? buffer : L"", length);
    LocalFree(buffer);
    // The system ends its sentences with a full stop and a line break; ours add their own.
    while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.'))
        words.pop_back();
    // Code 5 gives "Access is denied (error 5)" on an English system, and "error 5" alone without
    // a text.
    const std::string number = "error " + std::to_string(code);
    return words.empty() ? number : ToUtf8(words) + " (" + number + ")";
}

} // namespace subnetchat::win32
