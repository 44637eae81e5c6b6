/*
 * Copies UTF-16 text from and to the Windows clipboard. Both functions hold it open through a
 * guard object, whose destructor closes it on each way out. Reading copies the characters while
 * the clipboard is still open; writing fills its memory block first, so the clipboard is open only
 * for the hand-over.
 */
#include "window/win32/clipboard.h"

#include <cstring>
#include <cwchar>

namespace subnetchat::win32 {

namespace {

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
    // The handle stays the clipboard's: it is unlocked below but not freed.
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data)
        return {};
    const auto* chars = static_cast<const wchar_t*>(GlobalLock(data));
    if (!chars)
        return {};
    // Bounded by the block's size: the text need not end in a NUL of its own.
    std::wstring text(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
    GlobalUnlock(data);
    return text;
}

bool SetClipboardText(HWND owner, std::wstring_view text)
{
    // One unit more for the closing NUL: "abc" takes 4 units, 8 bytes. The clipboard requires a
    // movable block.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (!block)
        return false;
    auto* chars = static_cast<wchar_t*>(GlobalLock(block));
    if (!chars) {
        GlobalFree(block);
        return false;
    }
    std::memcpy(chars, text.data(), text.size() * sizeof(wchar_t));
    chars[text.size()] = L'\0';
    GlobalUnlock(block);
    const OpenedClipboard clipboard(owner);
    // The clipboard owns the block once it has taken it.
    if (!clipboard.open || !EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, block)) {
        // Still ours, as SetClipboardData failed or was not reached. If EmptyClipboard had
        // succeeded, the former contents are gone even so.
        GlobalFree(block);
        return false;
    }
    return true;
}

} // namespace subnetchat::win32
