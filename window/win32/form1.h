#pragma once

#include "net/endpoint.h"
#include "window/chat_form.h"
#include "window/startup.h"
#include "window/win32/handles.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace subnetchat::win32 {

// The chat window as a plain Win32 window: the message list, the input box and the
// Send button, in the same places as on every platform.
class Form1 final : private ChatView {
public:
    // Winsock1 sends, Winsock2 receives; the window owns both. Throws when Windows
    // cannot create the window.
    Form1(std::unique_ptr<DatagramEndpoint> winsock1, std::unique_ptr<DatagramEndpoint> winsock2);
    ~Form1();
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // The start-up sequence; the window may be shown only when it returns nothing.
    [[nodiscard]] std::optional<StartupError> Load();
    void Show(int showCommand);

    // Tab, Shift+Tab and the like between the controls, and Enter on the Send button;
    // true when it took the message.
    bool HandleDialogKeys(MSG& message);

    [[nodiscard]] HWND Handle() const { return window_.get(); }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK Text1Procedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    // Fonts and controls at dpi, from Form1's twips.
    void LayOut(int dpi);
    void ShowWaitingProblems();
    void CloseWhenSent();
    void PasteIntoText1();
    // Whether Text1 can take this many UTF-8 bytes in place of its selection; when it
    // cannot, the user is told why.
    bool Text1Takes(std::size_t replacementBytes);
    [[nodiscard]] std::wstring Text1Utf16() const;
    void RedrawItems();

    [[nodiscard]] std::string InputText() const override;
    void SetInputText(const std::string& text) override;
    void AddItem(const std::string& text) override;
    void ShowSendProblem(const std::string& message) override;
    void AskForAttention() override;
    void StopFlashing();

    std::unique_ptr<DatagramEndpoint> winsock1_;
    std::unique_ptr<DatagramEndpoint> winsock2_;
    ChatForm form_;
    FontHandle listFont_;
    FontHandle dialogFont_;
    WindowHandle window_;
    HWND text1_ = nullptr;
    HWND command1_ = nullptr;
    HWND text2_ = nullptr;
    WNDPROC editProcedure_ = nullptr;
    HWND lastFocus_ = nullptr;
    std::deque<std::string> problems_;
    bool showingProblem_ = false;
    bool flashing_ = false;
    bool closing_ = false;
    int exitCode_ = 0;
    bool active_ = false; // the foreground window, as WM_ACTIVATE says
    bool listRedrawPending_ = false;
    ULONGLONG listRedrawHeldSince_ = 0;
};

} // namespace subnetchat::win32
