/*
 * Puts its own window procedure in front of a list box's. Procedure finds the object through the
 * window's user data and passes the message to OnMessage, and what that does not consume goes on
 * to the list box's original procedure. Keys are first turned into ListKey and ListModifiers, and
 * CommandForKey decides what they do. Keyboard, wheel and scroll bar arrows meet in
 * ScrollSideways, and the copy key and the menu in Copy. Rows and selection are not kept here: the
 * list box is asked each time they are needed.
 */
#include "window/win32/message_list_actions.h"

#include "net/win32/utf16.h"
#include "net/win32/window_procedure.h"
#include "window/copied_rows.h"
#include "window/message_list_keys.h"
#include "window/texts.h"
#include "window/win32/clipboard.h"
#include "window/win32/handles.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace subnetchat::win32 {

namespace {

// Counted from 1, since TrackPopupMenuEx returns 0 when the menu is dismissed without a choice.
enum MenuCommand : UINT_PTR { CopyCommand = 1, SelectAllCommand = 2 };

ListKey KeyOf(WPARAM key)
{
    switch (key) {
    case VK_LEFT:
        return ListKey::Left;
    case VK_RIGHT:
        return ListKey::Right;
    case VK_HOME:
        return ListKey::Home;
    case VK_END:
        return ListKey::End;
    case 'C':
        return ListKey::C;
    case VK_INSERT:
        return ListKey::Insert;
    case 'A':
        return ListKey::A;
    case VK_F10:
        return ListKey::F10;
    case VK_APPS:
        return ListKey::Menu;
    default:
        return ListKey::Other;
    }
}

bool Down(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

// Bit 29 of a key message's flags is set when Alt was held as the key went down; the key states
// add the Windows keys, for which the flags have no bit.
ListModifiers Modifiers(LPARAM flags)
{
    // The Windows key's combinations are the desktop's, as Alt's are.
    const bool alt = (flags & (LPARAM(1) << 29)) != 0 || Down(VK_MENU) || Down(VK_LWIN) || Down(VK_RWIN);
    return {.control = Down(VK_CONTROL), .shift = Down(VK_SHIFT), .alt = alt};
}

} // namespace

MessageListActions::MessageListActions(HWND list, Language language)
    : list_(list)
    , language_(language)
{
    // In its user data rather than a property: every message to the list box looks it up,
    // and Wine asks its server for a property.
    SetOwner(list_, this);
    // After the owner is set: Procedure hands a message that finds no owner to DefWindowProcW,
    // which knows nothing of list boxes.
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageListActions::Procedure)));
}

MessageListActions::~MessageListActions()
{
    // Unless it went with its window.
    if (!IsWindow(list_))
        return;
    // Put back only while ours is the outermost procedure; one installed on top of it later would
    // otherwise drop out of the chain.
    if (GetWindowLongPtrW(list_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&MessageListActions::Procedure))
        SetWindowLongPtrW(list_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    SetOwner(list_, nullptr);
}

LRESULT CALLBACK MessageListActions::Procedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = OwnerOf<MessageListActions>(list);
    if (!self)
        return DefWindowProcW(list, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT MessageListActions::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (OnKey(wParam, lParam)) {
            // A key held down repeats and writes the same value again; its one release clears it.
            keyTaken_ = wParam;
            return 0;
        }
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Its release would open the window's menu (F10) or a second context menu.
        if (keyTaken_ != 0 && wParam == keyTaken_) {
            keyTaken_ = 0;
            return 0;
        }
        break;
    // TranslateMessage queues the character before the key message is dispatched, so it comes even
    // when OnKey took the key. The list box would look for a row beginning with it.
    case WM_CHAR:
        // Ctrl+A and Ctrl+C as characters: no row starts with them.
        if (wParam == 0x01 || wParam == 0x03)
            return 0;
        break;
    case WM_HSCROLL:
        if (lParam == 0 && (LOWORD(wParam) == SB_LINELEFT || LOWORD(wParam) == SB_LINERIGHT)) {
            ScrollSideways(LOWORD(wParam) == SB_LINELEFT ? -CharacterWidth() : CharacterWidth());
            return 0;
        }
        break;
    case WM_MOUSEHWHEEL:
        SidewaysByWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_MOUSEWHEEL:
        // The wheel down reads on to the right, as a tilt to the right does.
        if ((GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0) {
            SidewaysByWheel(-GET_WHEEL_DELTA_WPARAM(wParam));
            return 0;
        }
        break;
    case WM_RBUTTONDOWN:
        // The menu is for the row clicked on: selected, unless it is one of those selected.
        SetFocus(list_);
        SelectRowAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        break;
    case WM_CONTEXTMENU:
        // A request made without the mouse has -1 in place of a position.
        if (lParam == -1) {
            ShowMenu(std::nullopt);
            return 0;
        }
        // On the scroll bars, their own menu.
        if (CallWindowProcW(original_, list_, WM_NCHITTEST, 0, lParam) != HTCLIENT)
            break;
        ShowMenu(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    default:
        break;
    }
    return CallWindowProcW(original_, list_, message, wParam, lParam);
}

// For None the key goes on to the list box. Any other command consumes it, even when nothing
// changes, as with Copy while no row is selected.
bool MessageListActions::OnKey(WPARAM key, LPARAM flags)
{
    switch (CommandForKey(KeyOf(key), Modifiers(flags))) {
    case ListCommand::None:
        return false;
    case ListCommand::StepLeft:
        ScrollSideways(-CharacterWidth());
        break;
    case ListCommand::StepRight:
        ScrollSideways(CharacterWidth());
        break;
    // Pages and both ends are left to the list box's own scrolling; only the single step is
    // replaced.
    case ListCommand::PageLeft:
        CallWindowProcW(original_, list_, WM_HSCROLL, MAKEWPARAM(SB_PAGELEFT, 0), 0);
        break;
    case ListCommand::PageRight:
        CallWindowProcW(original_, list_, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), 0);
        break;
    case ListCommand::ToRowStart:
        CallWindowProcW(original_, list_, WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0), 0);
        break;
    case ListCommand::ToRowEnd:
        CallWindowProcW(original_, list_, WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), 0);
        break;
    case ListCommand::Copy:
        Copy();
        break;
    case ListCommand::SelectAll:
        SendMessageW(list_, LB_SETSEL, TRUE, -1);
        break;
    case ListCommand::ContextMenu:
        ShowMenu(std::nullopt);
        break;
    }
    return true;
}

void MessageListActions::ScrollSideways(int pixels)
{
    // A list box's own step is a pixel; a position beyond 65,535 could not be given to it
    // at once.
    const WPARAM step = MAKEWPARAM(pixels < 0 ? SB_LINELEFT : SB_LINERIGHT, 0);
    for (int moved = 0; moved < std::abs(pixels); ++moved) {
        const int before = GetScrollPos(list_, SB_HORZ);
        // Straight to the original procedure: sent to the window, this step would come back
        // through OnMessage, which calls ScrollSideways for it, without end.
        CallWindowProcW(original_, list_, WM_HSCROLL, step, 0);
        if (GetScrollPos(list_, SB_HORZ) == before)
            break; // at the end
    }
}

// Works in units of 1/WHEEL_DELTA pixel, so that finely divided wheel turns add up. With 3
// characters of 7 pixels, a delta of 30 gives 630: 5 pixels are scrolled and 30 units kept. The
// next 30 makes 660: 5 pixels again, and 60 kept.
void MessageListActions::SidewaysByWheel(int delta)
{
    UINT characters = 3;
    // Should the call fail, the 3 set above stands.
    SystemParametersInfoW(SPI_GETWHEELSCROLLCHARS, 0, &characters, 0);
    if ((delta < 0) != (wheelPixels_ < 0))
        wheelPixels_ = 0; // turned back
    wheelPixels_ += delta * int(std::min<UINT>(characters, 100)) * CharacterWidth();
    const int pixels = wheelPixels_ / WHEEL_DELTA;
    // Division rounds toward zero, so the remainder keeps the sign of the turn, which the test for
    // turning back relies on.
    wheelPixels_ -= pixels * WHEEL_DELTA;
    ScrollSideways(pixels);
}

int MessageListActions::CharacterWidth() const
{
    HDC dc = GetDC(list_);
    if (!dc)
        return 1;
    // The context does not come with the list box's font, so that is selected for measuring, and
    // the old one put back before the release.
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list_, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    const bool read = GetTextMetricsW(dc, &metrics) != FALSE;
    SelectObject(dc, old);
    ReleaseDC(list_, dc);
    // At least 1, or a key or arrow step would move nothing.
    return read ? std::max(1, int(metrics.tmAveCharWidth)) : 1;
}

std::optional<std::wstring> MessageListActions::SelectedText() const
{
    const LRESULT count = SendMessageW(list_, LB_GETSELCOUNT, 0, 0);
    if (count <= 0)
        return std::nullopt;
    std::vector<int> rows(static_cast<std::size_t>(count));
    // May yield fewer rows than counted, or an error below zero; the resize then leaves just the
    // rows really filled in.
    const LRESULT got = SendMessageW(list_, LB_GETSELITEMS, WPARAM(count), reinterpret_cast<LPARAM>(rows.data()));
    rows.resize(std::size_t(std::max<LRESULT>(got, 0)));
    std::sort(rows.begin(), rows.end());
    CopiedRows copied("\r\n");
    std::wstring row;
    for (const int at : rows) {
        const LRESULT length = SendMessageW(list_, LB_GETTEXTLEN, WPARAM(at), 0);
        // One more than the length, for the null that LB_GETTEXT writes; the resize after it cuts
        // that off. A row of 3 characters gets a buffer of 4 and ends as 3.
        row.assign(std::size_t(std::max<LRESULT>(length, 0)) + 1, L'\0');
        const LRESULT copiedLength = SendMessageW(list_, LB_GETTEXT, WPARAM(at), reinterpret_cast<LPARAM>(row.data()));
        row.resize(std::size_t(std::max<LRESULT>(copiedLength, 0)));
        copied.Add(ToUtf8(row));
    }
    return ToUtf16(copied.Text());
}

void MessageListActions::Copy() const
{
    if (const auto text = SelectedText())
        SetClipboardText(list_, *text);
}

void MessageListActions::SelectRowAt(POINT client)
{
    const LRESULT height = SendMessageW(list_, LB_GETITEMHEIGHT, 0, 0);
    const LRESULT top = SendMessageW(list_, LB_GETTOPINDEX, 0, 0);
    const LRESULT count = SendMessageW(list_, LB_GETCOUNT, 0, 0);
    if (height <= 0 || top < 0 || client.y < 0)
        return;
    // Takes all rows to be equally high: with rows of 16 pixels and row 10 at the top, a click at
    // y = 40 is on row 12. A click below the last row changes nothing.
    const LRESULT row = top + client.y / height;
    if (row >= count || SendMessageW(list_, LB_GETSEL, WPARAM(row), 0) > 0)
        return;
    SendMessageW(list_, LB_SETSEL, FALSE, -1);
    SendMessageW(list_, LB_SETSEL, TRUE, LPARAM(row));
    // The caret goes along, so that the keyboard carries on from the row clicked on.
    SendMessageW(list_, LB_SETCARETINDEX, WPARAM(row), FALSE);
}

void MessageListActions::ShowMenu(std::optional<POINT> at)
{
    if (!at) {
        // Below the current row's start, as much of it as is in view; else the list's corner.
        POINT corner{0, 0};
        RECT client{};
        RECT row{};
        GetClientRect(list_, &client);
        const LRESULT caret = SendMessageW(list_, LB_GETCARETINDEX, 0, 0);
        if (caret >= 0 && SendMessageW(list_, LB_GETITEMRECT, WPARAM(caret), reinterpret_cast<LPARAM>(&row)) != LB_ERR
            && IntersectRect(&row, &row, &client))
            corner = {row.left, row.bottom};
        // TrackPopupMenuEx takes screen coordinates, which a point from the mouse already has.
        ClientToScreen(list_, &corner);
        at = corner;
    }
    const MenuHandle menu(CreatePopupMenu());
    if (!menu)
        return;
    const bool selected = SendMessageW(list_, LB_GETSELCOUNT, 0, 0) > 0;
    const bool rows = SendMessageW(list_, LB_GETCOUNT, 0, 0) > 0;
    const std::wstring copy = ToUtf16(Say(language_, TextId::CopyRows)) + L"\tCtrl+C";
    const std::wstring all = ToUtf16(Say(language_, TextId::SelectAllRows)) + L"\tCtrl+A";
    AppendMenuW(menu.get(), MF_STRING | (selected ? 0 : MF_GRAYED), CopyCommand, copy.c_str());
    AppendMenuW(menu.get(), MF_STRING | (rows ? 0 : MF_GRAYED), SelectAllCommand, all.c_str());
    const UINT direction = IsRightToLeft(language_) ? TPM_LAYOUTRTL | TPM_RIGHTALIGN : TPM_LEFTALIGN;
    const UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY | direction;
    // Returns the command instead of posting it. Messages are still dispatched while the menu is
    // open, so the selection may have changed since the items were grayed; Copy asks for it
    // afresh.
    const auto chosen = UINT_PTR(TrackPopupMenuEx(menu.get(), flags, at->x, at->y, list_, nullptr));
    if (chosen == CopyCommand)
        Copy();
    else if (chosen == SelectAllCommand)
        SendMessageW(list_, LB_SETSEL, TRUE, -1);
}

} // namespace subnetchat::win32
