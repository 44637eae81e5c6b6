#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

namespace subnetchat::win32 {

// The input box, an edit control in ChatWindow. It holds one line: what is pasted into it has
// its line breaks and tabs turned into spaces. A key or a paste that would make a line
// too long ever to be sent is refused whole, and `refused` says so. Enter sends whatever
// the box holds, a line put there too long included.
class InputBox {
public:
    using Fits = std::function<bool(std::size_t inputBytes)>;
    using Refused = std::function<void(std::size_t inputBytes)>;

    // Made in parent, in the input box's place and with its ID; throws when Windows cannot.
    InputBox(HWND parent, Fits fits, Refused refused, std::function<void()> enterPressed);
    ~InputBox();
    InputBox(const InputBox&) = delete;
    InputBox& operator=(const InputBox&) = delete;

    [[nodiscard]] HWND Handle() const { return edit_; }
    [[nodiscard]] std::string Text() const; // UTF-8
    void SetText(const std::string& text);

private:
    static LRESULT CALLBACK Procedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
    void Paste();
    // Whether the box can take this many UTF-8 bytes in place of its selection; when it
    // cannot, `refused` is told.
    bool Takes(std::size_t replacementBytes);
    [[nodiscard]] std::wstring Utf16() const;

    Fits fits_;
    Refused refused_;
    std::function<void()> enterPressed_;
    HWND edit_ = nullptr;
    WNDPROC original_ = nullptr;
};

} // namespace subnetchat::win32
