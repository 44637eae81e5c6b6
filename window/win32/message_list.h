#pragma once

#include "window/arrival_announcements.h"
#include "window/list_lines.h"
#include "window/win32/handles.h"
#include "window/win32/message_list_actions.h"
#include "window/win32/message_list_row_width.h"
#include "window/win32/screen_reader_notice.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace subnetchat::win32 {

// The message list, a list box in ChatWindow: plain text items, added at the end, in the
// order they come, neither selected nor scrolled to; past its memory budget the oldest
// lines of the heaviest sender go (see ListLines), and a row says so where they were. It scrolls sideways to the end
// of its widest row; the user selects rows and copies them (MessageListActions).
// Arrivals come in batches: the list (its scroll bars above all) is drawn from the
// message loop, once for many items, instead of once an item, and assistive technology
// is told of the new items then.
class MessageList {
public:
    // Made in parent, in the message list's place and with its ID; throws when Windows cannot. What
    // it says itself is in the given language. Its budget is this computer's
    // (ListBudgetHere), unless one is given.
    MessageList(HWND parent, Language language, std::optional<std::uint64_t> budgetBytes = std::nullopt);
    ~MessageList();
    MessageList(const MessageList&) = delete;
    MessageList& operator=(const MessageList&) = delete;

    [[nodiscard]] HWND Handle() const { return list_; }
    void SetFont(HFONT font);
    // For the parent's WM_DRAWITEM: one row, as the list box would draw it, but a row of the
    // program's own in italics, which no line that came can be.
    void Draw(const DRAWITEMSTRUCT& item) const;
    // A line from the sender's address (host order).
    void AddItem(const std::string& utf8, std::uint32_t sender = 0);
    // Someone else's line: screen readers are told, where the system can say it.
    void AnnounceArrival(const std::string& utf8);
    // RedrawListMessage, posted to the parent, and the parent's AnnounceTimer, handed on.
    void OnRedrawMessage();
    // For the parent's LBN_SETFOCUS: entered, the list has a current row, which screen
    // readers are told; the newest while the user has chosen none.
    void OnFocus();
    // For the parent's LBN_SELCHANGE: the user has chosen a row.
    void OnRowChosen() { rowChosen_ = true; }
    void OnAnnounceTimer();

private:
    // The most new items of one batch told to assistive technology one by one.
    static constexpr int MaxItemsTold = 64;

    void Redraw();
    void Trim();
    void SetRow(std::size_t row); // a row of the program's own, in its place
    [[nodiscard]] std::wstring Row(std::size_t row) const;
    void Announce(const std::string& utf8);
    static void CALLBACK OnObjectCreated(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD);
    void SetAnnounceTimer(ArrivalAnnouncements::Clock::time_point now);

    HWND parent_;
    HWND list_;
    Language language_;
    std::uint64_t budget_;
    // The rows as they came, for the budget: the list box holds each again as UTF-16, so
    // the two together hold about three times what this counts.
    ListLines lines_;
    RowWidths widths_;
    HFONT font_ = nullptr;
    FontHandle italic_;
    ScreenReaderNotice notice_;
    ArrivalAnnouncements announcements_;
    bool announceTimerSet_ = false;
    bool redrawPending_ = false;
    ULONGLONG redrawHeldSince_ = 0;
    bool extentChanged_ = false;
    int items_ = 0;
    int itemsTold_ = 0;
    // Some list boxes tell of each item they are given themselves; this one is told of
    // items only until it is seen to.
    bool listBoxTellsItself_ = false;
    bool telling_ = false;
    bool rowChosen_ = false;
    WinEventHookHandle createdHook_;
    MessageListActions actions_;
};

} // namespace subnetchat::win32
