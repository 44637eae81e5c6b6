#include "window/win32/message_list.h"

#include "net/win32/utf16.h"
#include "window/chat_window_layout.h"
#include "window/removed_lines_text.h"
#include "window/shown_line.h"
#include "window/win32/controls.h"
#include "window/win32/memory_limit.h"
#include "window/win32/window_ids.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace subnetchat::win32 {

namespace {

// While arrivals keep coming, the list is drawn this often: drawing it costs more than
// adding a few hundred items.
constexpr ULONGLONG RedrawMs = 100;

// A row's item data: one of the program's own.
constexpr LRESULT ProgramsOwnRow = 1;

// The list box's property that leads to its MessageList. A property, not the owner that
// windows keep (OwnerOf), which for the list box is its MessageListActions: the
// object-creation hook hears of every window of the thread, and only a list of ours has
// a property of this name.
constexpr wchar_t ListProperty[] = L"subnetchat.MessageList";

} // namespace

MessageList::MessageList(HWND parent, Language language, std::optional<std::uint64_t> budgetBytes)
    : parent_(parent)
    // Rows are selected to be copied: one, a run of them, or all.
    , list_(CreateControl(parent, L"LISTBOX", L"",
                          WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY | LBS_EXTENDEDSEL
                              | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                          WS_EX_CLIENTEDGE,
                          ChatWindowTwips.messageList, MessageListId))
    , language_(language)
    , budget_(budgetBytes ? *budgetBytes : ListBudgetHere())
    , lines_(budget_ / 3)
    , widths_(list_)
    , notice_(list_)
    , announcements_(language)
    , actions_(list_, language)
{
    SetPropW(list_, ListProperty, this);
    createdHook_.reset(SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, &OnObjectCreated,
                                       GetCurrentProcessId(), GetCurrentThreadId(), WINEVENT_OUTOFCONTEXT));
}

MessageList::~MessageList()
{
    if (IsWindow(list_))
        RemovePropW(list_, ListProperty);
}

void CALLBACK MessageList::OnObjectCreated(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    if (object != OBJID_CLIENT || child <= 0 || !window)
        return;
    auto* list = static_cast<MessageList*>(GetPropW(window, ListProperty));
    // An item not yet told of, told while this list tells nothing: the list box's own.
    if (list && list->list_ == window && !list->telling_ && child > list->itemsTold_)
        list->listBoxTellsItself_ = true;
}

void MessageList::SetFont(HFONT font)
{
    font_ = font;
    LOGFONTW italic{};
    if (font && GetObjectW(font, sizeof italic, &italic) == sizeof italic) {
        italic.lfItalic = TRUE;
        italic_.reset(CreateFontIndirectW(&italic));
    }
    SendMessageW(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // Drawn by the list, its rows are as high as the font's, as the list box makes them.
    HDC dc = GetDC(list_);
    const HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(list_, dc);
    SendMessageW(list_, LB_SETITEMHEIGHT, 0, MAKELPARAM(std::max<LONG>(1, metrics.tmHeight), 0));
    widths_.FontChanged();
    SendMessageW(list_, LB_SETHORIZONTALEXTENT, WPARAM(widths_.Extent()), 0);
}

void MessageList::AddItem(const std::string& utf8, std::uint32_t sender)
{
    if (!redrawPending_ && PostMessageW(parent_, RedrawListMessage, 0, 0)) {
        SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
        redrawPending_ = true;
        redrawHeldSince_ = GetTickCount64();
    }
    // The list box holds the row as shown: it would end the text at a NUL, and draw no
    // line break.
    const std::wstring row = ToUtf16(ShownLine(utf8));
    const LRESULT added = SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    if (added == LB_ERR || added == LB_ERRSPACE)
        return;
    ++items_;
    if (widths_.Add(row))
        extentChanged_ = true;
    if (lines_.Append(utf8, sender))
        Trim();
}

void MessageList::Draw(const DRAWITEMSTRUCT& item) const
{
    RECT place = item.rcItem;
    if (item.itemID == UINT(-1)) { // an empty list with the focus
        if ((item.itemState & ODS_FOCUS) != 0)
            DrawFocusRect(item.hDC, &place);
        return;
    }
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    FillRect(item.hDC, &place, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const int length = int(SendMessageW(list_, LB_GETTEXTLEN, item.itemID, 0));
    std::wstring text(std::size_t(std::max(0, length)) + 1, L'\0');
    text.resize(std::size_t(std::max<LRESULT>(0, SendMessageW(list_, LB_GETTEXT, item.itemID, reinterpret_cast<LPARAM>(text.data())))));
    const bool own = SendMessageW(list_, LB_GETITEMDATA, item.itemID, 0) == ProgramsOwnRow;
    const HGDIOBJ old = SelectObject(item.hDC, own && italic_ ? static_cast<HGDIOBJ>(italic_.get())
                                               : font_ ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(item.hDC, GetSysColor(disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    SetBkMode(item.hDC, TRANSPARENT);
    ExtTextOutW(item.hDC, place.left + 1, place.top, ETO_CLIPPED, &place, text.c_str(), UINT(text.size()), nullptr);
    SelectObject(item.hDC, old);
    if ((item.itemState & ODS_FOCUS) != 0)
        DrawFocusRect(item.hDC, &place);
}

void MessageList::SetRow(std::size_t row)
{
    SendMessageW(list_, LB_DELETESTRING, WPARAM(row), 0);
    SendMessageW(list_, LB_INSERTSTRING, WPARAM(row), reinterpret_cast<LPARAM>(Row(row).c_str()));
    SendMessageW(list_, LB_SETITEMDATA, WPARAM(row), ProgramsOwnRow);
}

std::wstring MessageList::Row(std::size_t row) const
{
    if (const auto removed = lines_.Removed(row))
        return ToUtf16(RemovedLinesText(language_, *removed, budget_));
    std::string joined;
    return ToUtf16(ShownLine(lines_.Line(row, joined)));
}

void MessageList::Trim()
{
    const ListLines::Trim trim = lines_.TrimToBudget();
    std::size_t removed = 0;
    for (const auto& [first, last] : trim.removed)
        removed += last - first + 1;
    // The list box moves every row after one it deletes: past a few, it is filled anew.
    if (removed > lines_.Count() / 8) {
        const LRESULT top = SendMessageW(list_, LB_GETTOPINDEX, 0, 0);
        SendMessageW(list_, LB_RESETCONTENT, 0, 0);
        for (std::size_t row = 0; row < lines_.Count(); ++row) {
            const LRESULT at = SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Row(row).c_str()));
            if (at >= 0 && lines_.Removed(row))
                SendMessageW(list_, LB_SETITEMDATA, WPARAM(at), ProgramsOwnRow);
        }
        SendMessageW(list_, LB_SETTOPINDEX, WPARAM(std::min<LRESULT>(top, LRESULT(lines_.Count()) - 1)), 0);
    } else {
        for (auto run = trim.removed.rbegin(); run != trim.removed.rend(); ++run)
            for (std::size_t row = run->second + 1; row-- > run->first;)
                SendMessageW(list_, LB_DELETESTRING, WPARAM(row), 0);
        for (const auto* rows : {&trim.made, &trim.grown})
            for (const std::size_t row : *rows)
                SetRow(row);
    }
    items_ = int(lines_.Count());
    itemsTold_ = std::min(itemsTold_, items_);
    for (const std::size_t row : trim.made) {
        widths_.Add(Row(row));
        extentChanged_ = true;
        // As of any change: screen readers hear of the row, and what it says.
        if (!listBoxTellsItself_) {
            telling_ = true;
            NotifyWinEvent(EVENT_OBJECT_CREATE, list_, OBJID_CLIENT, LONG(row + 1));
            telling_ = false;
        }
        AnnounceArrival(RemovedLinesText(language_, *lines_.Removed(row), budget_));
    }
}

void MessageList::AnnounceArrival(const std::string& utf8)
{
    const auto now = ArrivalAnnouncements::Clock::now();
    if (const auto said = announcements_.Listed(utf8, now))
        Announce(*said);
    else if (!announceTimerSet_) // once for all the lines of a flood that wait
        SetAnnounceTimer(now);
}

void MessageList::OnAnnounceTimer()
{
    KillTimer(parent_, AnnounceTimer);
    announceTimerSet_ = false;
    const auto now = ArrivalAnnouncements::Clock::now();
    if (const auto said = announcements_.Due(now))
        Announce(*said);
    SetAnnounceTimer(now); // when it came a little early
}

void MessageList::SetAnnounceTimer(ArrivalAnnouncements::Clock::time_point now)
{
    if (const auto due = announcements_.NextDue()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now).count();
        announceTimerSet_ = SetTimer(parent_, AnnounceTimer, UINT(std::max<long long>(wait, 1)), nullptr) != 0;
    }
}

void MessageList::Announce(const std::string& utf8)
{
    // As the row shows it, its control characters as their marks.
    notice_.Say(ToUtf16(ShownLine(utf8)));
}

void MessageList::OnFocus()
{
    const LRESULT count = SendMessageW(list_, LB_GETCOUNT, 0, 0);
    if (count == LB_ERR || count <= 0)
        return;
    // Rather than the list box's first row: the first Up goes to the one before it.
    if (!rowChosen_)
        SendMessageW(list_, LB_SETCARETINDEX, WPARAM(count - 1), FALSE);
    // The list box told of itself as the focus came, before its row was set.
    if (const LRESULT caret = SendMessageW(list_, LB_GETCARETINDEX, 0, 0); caret != LB_ERR)
        NotifyWinEvent(EVENT_OBJECT_FOCUS, list_, OBJID_CLIENT, LONG(caret + 1));
}

void MessageList::OnRedrawMessage()
{
    // Later while more arrivals wait in the queue, unless the list has waited long enough.
    if ((HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0
        && GetTickCount64() - redrawHeldSince_ < RedrawMs && PostMessageW(parent_, RedrawListMessage, 0, 0))
        return;
    Redraw();
}

void MessageList::Redraw()
{
    redrawPending_ = false;
    if (std::exchange(extentChanged_, false))
        SendMessageW(list_, LB_SETHORIZONTALEXTENT, WPARAM(widths_.Extent()), 0);
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(list_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    // Where the list box does not raise it for the items it is given: of a flood's many
    // in one batch, the last few. Its children are counted from 1.
    const int from = std::max(itemsTold_, items_ - MaxItemsTold);
    itemsTold_ = items_;
    if (listBoxTellsItself_)
        return;
    telling_ = true;
    for (int item = from; item < items_; ++item)
        NotifyWinEvent(EVENT_OBJECT_CREATE, list_, OBJID_CLIENT, item + 1);
    telling_ = false;
}

} // namespace subnetchat::win32
