#pragma once

#include "net/endpoint.h"
#include "window/chat_form.h"
#include "window/qt/text1_box.h"
#include "window/startup.h"

#include <QWidget>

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
class Form1 final : public QWidget, private ChatView {
    Q_OBJECT

public:
    // Winsock1 sends, Winsock2 receives; the window owns both.
    Form1(std::unique_ptr<DatagramEndpoint> winsock1, std::unique_ptr<DatagramEndpoint> winsock2,
          QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence; the window may be shown only when it returns nothing.
    [[nodiscard]] std::optional<StartupError> Load();

    void SendToAll();

    [[nodiscard]] QLineEdit* Text1() const { return text1_; }
    [[nodiscard]] QPushButton* Command1() const { return command1_; }
    [[nodiscard]] MessageList* text2() const { return text2_; }

protected:
    void changeEvent(QEvent* event) override;
    // Before Send's tooltip shows, or Send takes the focus, the network is looked at again.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // With lines still going out, the window goes at once and the process only once
    // they are handed over (ChatForm::Close).
    void closeEvent(QCloseEvent* event) override;

private:
    [[nodiscard]] std::string InputText() const override;
    void SetInputText(const std::string& text) override;
    void AddItem(const std::string& text) override;
    void ShowSendProblem(const std::string& message) override;
    void AskForAttention() override;
    void StopAskingForAttention() override;
    [[nodiscard]] std::vector<std::string> HideWindow() override;
    void StartTimer(int seconds, std::function<void()> fired) override;
    void SayOnStderr(const std::string& line) override;
    void Quit(int status) override;
    void ShowNetwork(const std::string& description) override;
    void AnnounceArrival(const std::string& text) override;

    std::unique_ptr<DatagramEndpoint> winsock1_;
    std::unique_ptr<DatagramEndpoint> winsock2_;
    ChatForm form_;
    Text1Box* text1_;
    QPushButton* command1_;
    MessageList* text2_;
    WaylandAttention* waylandAttention_ = nullptr; // made at the first request
};

} // namespace subnetchat::linux_qt
