#pragma once

#include "net/endpoint.h"
#include "window/chat_form.h"
#include "window/qt/input_box.h"
#include "window/startup.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace subnetchat::linux_qt {

class MessageList;
class WaylandAttention;

// The chat window: the message list, the input box and the Send button.
class ChatWindow final : public QWidget, private ChatView {
    Q_OBJECT

public:
    // sendEndpoint sends, receiveEndpoint receives; the window owns both.
    ChatWindow(std::unique_ptr<DatagramEndpoint> sendEndpoint, std::unique_ptr<DatagramEndpoint> receiveEndpoint,
          QWidget* parent = nullptr);
    ~ChatWindow() override;

    // The start-up sequence; the window may be shown only when it returns nothing.
    [[nodiscard]] std::optional<StartupError> Load();

    void SendToAll();
    // The process is about to end, whatever happens: see ChatForm::HandOverBeforeEnd.
    void HandOverBeforeEnd();

    [[nodiscard]] QLineEdit* inputBox() const { return inputBox_; }
    [[nodiscard]] QPushButton* sendButton() const { return sendButton_; }
    [[nodiscard]] MessageList* messageList() const { return messageList_; }

protected:
    void changeEvent(QEvent* event) override;
    // With lines still going out, the window goes at once and the process only once
    // they are handed over (ChatForm::Close).
    void closeEvent(QCloseEvent* event) override;

private:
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
    InputBox* inputBox_;
    QPushButton* sendButton_;
    MessageList* messageList_;
    WaylandAttention* waylandAttention_ = nullptr; // made at the first request
};

} // namespace subnetchat::linux_qt
