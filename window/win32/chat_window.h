#pragma once

#include "net/endpoint.h"
#include "net/win32/window_procedure.h"
#include "window/chat_form.h"
#include "window/startup.h"
#include "window/win32/accessible_description.h"
#include "window/win32/handles.h"
#include "window/win32/input_box.h"
#include "window/win32/message_list.h"
#include "window/win32/send_tip.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace subnetchat::win32 {

// The chat window as a plain Win32 window: the message list, the input box and the
// Send button, in the same places as on every platform.
class ChatWindow final : private ChatView {
public:
    // sendEndpoint sends, receiveEndpoint receives; the window owns both. Throws when Windows
    // cannot create the window.
    ChatWindow(std::unique_ptr<DatagramEndpoint> sendEndpoint, std::unique_ptr<DatagramEndpoint> receiveEndpoint);
    ~ChatWindow();
    ChatWindow(const ChatWindow&) = delete;
    ChatWindow& operator=(const ChatWindow&) = delete;

    // The start-up sequence; the window may be shown only when it returns nothing.
    [[nodiscard]] std::optional<StartupError> Load();
    void Show(int showCommand);

    // Tab, Shift+Tab and the like between the controls, and Enter on the Send button;
    // true when it took the message.
    bool HandleDialogKeys(MSG& message);

    [[nodiscard]] HWND Handle() const { return window_.get(); }

private:
    friend LRESULT CALLBACK WindowProcedure<ChatWindow>(HWND, UINT, WPARAM, LPARAM);
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    // Fonts and controls at dpi, from the chat window's twips.
    void LayOut(int dpi);
    void ShowWaitingProblems();
    void FireTimer();
    // The session ends, or the program is asked to go: returns once the window has gone.
    void EndWithSession();
    // Windows shows the user why sign-out or shut-down waits, while it does.
    void SayWhySessionWaits(bool waiting);

    [[nodiscard]] std::string InputText() const override;
    void SetInputText(const std::string& text) override;
    void AddItem(const std::string& text, std::uint32_t source) override;
    void ShowSendProblem(const std::string& message) override;
    void AskForAttention() override;
    void StopAskingForAttention() override;
    [[nodiscard]] std::vector<std::string> HideWindow() override;
    void StartTimer(int seconds, std::function<void()> fired) override;
    [[nodiscard]] std::chrono::steady_clock::time_point Now() const override;
    void SayOnStderr(const std::string& line) override;
    void Quit(int status) override;
    void ShowNetwork(const std::string& description) override;
    void AnnounceArrival(const std::string& text) override;

    std::unique_ptr<DatagramEndpoint> sendEndpoint_;
    std::unique_ptr<DatagramEndpoint> receiveEndpoint_;
    ChatForm form_;
    FontHandle listFont_;
    FontHandle dialogFont_;
    WindowHandle window_;
    // The controls, while the window is there.
    std::optional<InputBox> inputBox_;
    HWND sendButton_ = nullptr;
    std::optional<MessageList> messageList_;
    std::optional<SendTip> sendTip_; // made once the message loop runs
    std::wstring sendsTo_;           // what the tip says
    std::optional<AccessibleDescription> sendDescription_; // says it too, made with the tip
    HWND lastFocus_ = nullptr;
    std::deque<std::string> problems_;
    bool showingProblem_ = false;
    std::function<void()> timerFired_;
    int exitCode_ = 0;
    bool holdingSession_ = false;
};

} // namespace subnetchat::win32
