#pragma once

#include "window/language.h"

#include <windows.h>

#include <optional>
#include <string>

namespace subnetchat::win32 {

// What the message list box does beyond a list box's own: it copies its selected rows
// (Ctrl+C, Ctrl+Insert, its context menu), selects them all, and reads sideways by
// keyboard (Left, Right, Home, End), by wheel (Shift with the wheel, or a tilt wheel)
// and by its scroll bar's arrows a character at a time, rather than the pixel a list
// box moves. The keys mean what they mean on every platform (message_list_keys.h).
class MessageListActions {
public:
    // Takes the list box's messages first, until it is destroyed; the menu speaks the language.
    MessageListActions(HWND list, Language language);
    ~MessageListActions();
    MessageListActions(const MessageListActions&) = delete;
    MessageListActions& operator=(const MessageListActions&) = delete;

    // The rows selected, top to bottom, as the clipboard gets them; nothing when none is.
    [[nodiscard]] std::optional<std::wstring> SelectedText() const;
    // Nothing selected, the clipboard keeps what it holds.
    void Copy() const;

private:
    static LRESULT CALLBACK Procedure(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // True when the key was the list's to act on.
    bool OnKey(WPARAM key, LPARAM flags);
    void ScrollSideways(int pixels);
    void SidewaysByWheel(int delta);
    [[nodiscard]] int CharacterWidth() const;
    void SelectRowAt(POINT client);
    // At a point on the screen, or, from the keyboard, at the current row.
    void ShowMenu(std::optional<POINT> at);

    HWND list_;
    Language language_;
    WNDPROC original_ = nullptr;
    WPARAM keyTaken_ = 0;   // its release is ours too
    int wheelPixels_ = 0;   // a part of a pixel the wheel has turned, in 1/WHEEL_DELTA
};

} // namespace subnetchat::win32
