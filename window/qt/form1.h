#pragma once

#include "net/endpoint.h"
#include "window/startup.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;

namespace subnetchat {

class MessageList;
class MessageReceiver;
class SendSweep;

// The chat window: the message list, the input box and the Send button.
class Form1 final : public QWidget {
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

private:
    void ShowSendProblem(const QString& message);
    void OnLineFailed(const std::string& input, const std::string& reason);

    std::unique_ptr<DatagramEndpoint> winsock1_;
    std::unique_ptr<DatagramEndpoint> winsock2_;
    std::unique_ptr<SendSweep> sweep_;
    std::unique_ptr<MessageReceiver> receiver_;
    QLineEdit* text1_;
    QPushButton* command1_;
    MessageList* text2_;
};

} // namespace subnetchat
