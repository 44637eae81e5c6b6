#include "window/chat_form.h"

#include "net/message_receiver.h"
#include "net/send_sweep.h"
#include "peers/module1.h"
#include "window/send_problems.h"

namespace subnetchat {

ChatForm::ChatForm(DatagramEndpoint& winsock1, DatagramEndpoint& winsock2, ChatView& view)
    : winsock1_(winsock1)
    , winsock2_(winsock2)
    , view_(view)
{
}

ChatForm::~ChatForm() = default;

std::optional<StartupError> ChatForm::Load()
{
    if (auto failure = RunStartup(winsock1_, winsock2_, Module1::IP_Array))
        return failure;
    sweep_ = std::make_unique<SendSweep>(winsock1_, Module1::IP_Array);
    sweep_->LineFailed = [this](const std::string& input, const std::string& reason) {
        OnLineFailed(input, reason);
    };
    receiver_ = std::make_unique<MessageReceiver>(winsock2_, [this](const std::string& text) { view_.AddItem(text); });
    return std::nullopt;
}

void ChatForm::SendToAll()
{
    if (!sweep_)
        return;
    const SendSweep::Result result = sweep_->SendToAll(view_.InputText());
    switch (result.outcome) {
    case SendSweep::Outcome::Sent:
    case SendSweep::Outcome::Queued:
        view_.SetInputText({});
        break;
    case SendSweep::Outcome::TooLong:
        view_.ShowSendProblem(TooLongMessage(result.lineBytes));
        break;
    case SendSweep::Outcome::Failed:
        view_.ShowSendProblem(SendFailedMessage(result.reason));
        break;
    }
}

void ChatForm::OnLineFailed(const std::string& input, const std::string& reason)
{
    // The line left the box when it was queued; give it back unless the user has
    // started another.
    if (view_.InputText().empty()) {
        view_.SetInputText(input);
        view_.ShowSendProblem(SendFailedMessage(reason));
    } else {
        view_.ShowSendProblem(LineNotSentMessage(input, reason));
    }
}

} // namespace subnetchat
