#include "window/win32/message_list.h"

#include "net/win32/utf16.h"
#include "window/form1_layout.h"
#include "window/one_line.h"
#include "window/win32/control_ids.h"
#include "window/win32/controls.h"

namespace subnetchat::win32 {

namespace {

// While arrivals keep coming, the list is drawn this often: drawing it costs more than
// adding a few hundred items.
constexpr ULONGLONG RedrawMs = 100;

} // namespace

MessageList::MessageList(HWND parent)
    : parent_(parent)
    , list_(CreateControl(parent, L"LISTBOX", L"", WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY, WS_EX_CLIENTEDGE,
                          Form1Twips.text2, Text2Id))
{
}

void MessageList::AddItem(const std::string& utf8)
{
    if (!redrawPending_ && PostMessageW(parent_, RedrawMessage, 0, 0)) {
        SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
        redrawPending_ = true;
        redrawHeldSince_ = GetTickCount64();
    }
    // The list box holds the row as shown: it would end the text at a NUL, and draw no
    // line break.
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToUtf16(ShownLine(utf8)).c_str()));
}

void MessageList::OnRedrawMessage()
{
    // Later while more arrivals wait in the queue, unless the list has waited long enough.
    if ((HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0
        && GetTickCount64() - redrawHeldSince_ < RedrawMs && PostMessageW(parent_, RedrawMessage, 0, 0))
        return;
    Redraw();
}

void MessageList::Redraw()
{
    redrawPending_ = false;
    SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(list_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
}

} // namespace subnetchat::win32
