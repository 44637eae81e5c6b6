/*
 * Copies Unicode text off the clipboard, holding the clipboard open only for the length of the
 * call.
 */
#include "window/win32/clipboard.h"

#include <cwchar>

namespace subnetchat::win32 {

namespace {

// Closes the clipboard on every return path, but only if this object opened it. Copying is deleted
// because a copy would close it a second time.
struct OpenedClipboard {
    explicit OpenedClipboard(HWND owner)
        : open(OpenClipboard(owner) != FALSE)
    {
    }
    ~OpenedClipboard()
    {
        if (open)
            CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;

    bool open;
};

} // namespace

std::wstring ClipboardText(HWND owner)
{
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT))
        return {};
    const OpenedClipboard clipboard(owner);
    if (!clipboard.open)
        return {};
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data)
        return {};
    const auto* chars = static_cast<const wchar_t*>(GlobalLock(data));
    if (!chars)
        return {};
    // Bounded by the block's size: the text need not end in a NUL of its own.
    std::wstring text(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
    // The block is unlocked but not freed: it still belongs to the clipboard.
    GlobalUnlock(data);
    return text;
}

} // namespace subnetchat::win32
