#pragma once

#include <windows.h>

#include <string>

namespace subnetchat::win32 {

// The message list, a list box in Form1: plain text items, added only at the end, in
// the order they come, neither selected nor scrolled to. Arrivals come in batches: the
// list (its scroll bar above all) is drawn from the message loop, once for many items,
// instead of once an item.
class MessageList {
public:
    // Posted to the parent, which hands it to OnRedrawMessage.
    static constexpr UINT RedrawMessage = WM_APP + 2;

    // Made in parent, in text2's place and with its ID; throws when Windows cannot.
    explicit MessageList(HWND parent);
    MessageList(const MessageList&) = delete;
    MessageList& operator=(const MessageList&) = delete;

    [[nodiscard]] HWND Handle() const { return list_; }
    void AddItem(const std::string& utf8);
    void OnRedrawMessage();

private:
    void Redraw();

    HWND parent_;
    HWND list_;
    bool redrawPending_ = false;
    ULONGLONG redrawHeldSince_ = 0;
};

} // namespace subnetchat::win32
