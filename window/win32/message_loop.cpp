#include "window/win32/message_loop.h"

namespace subnetchat::win32 {

namespace {

// Keys, clicks and paints before socket events: Windows hands out posted messages
// first, and a burst of arrivals keeps one posted all the time, so typing would wait
// for the burst to end. The key range takes the characters that TranslateMessage
// posts, too. WM_QUIT comes whatever the filter, and ends the loop as from GetMessage.
BOOL NextMessage(MSG& message)
{
    if (PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)
        || PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT | PM_QS_PAINT))
        return message.message == WM_QUIT ? FALSE : TRUE;
    return GetMessageW(&message, nullptr, 0, 0);
}

} // namespace

int RunMessageLoop(ChatWindow& form)
{
    MSG message{};
    for (;;) {
        const BOOL got = NextMessage(message);
        if (got == 0)
            return int(message.wParam);
        if (got == -1)
            return 1;
        if (!form.HandleDialogKeys(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

} // namespace subnetchat::win32
