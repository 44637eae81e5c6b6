/*
 * Runs the chat window's behaviour between two datagram endpoints and a view it knows only by
 * interface. Load wires the endpoints' callbacks to the sweep, the receiver and the network check,
 * so until it succeeds there is no sweep, and the methods that need one test for that. SendToAll
 * takes the input through the sweep, whose outcome decides whether the box is emptied; incoming
 * lines go to the list, and those of others also to announcements and the request for attention.
 * Once closing begins, failures go to stderr instead of the window, and the end waits on the
 * sweep's queue.
 */
#include "window/chat_form.h"

#include "net/message_receiver.h"
#include "net/send_sweep.h"
#include "window/network_description.h"
#include "window/send_problems.h"

#include <algorithm>

namespace subnetchat {

ChatForm::ChatForm(DatagramEndpoint& sendEndpoint, DatagramEndpoint& receiveEndpoint, ChatView& view, Language language)
    : sendEndpoint_(sendEndpoint)
    , receiveEndpoint_(receiveEndpoint)
    , view_(view)
    , language_(language)
{
}

ChatForm::~ChatForm()
{
    // The callbacks hold this form's pointer and the endpoints outlive it, so a call after this
    // point would reach a destroyed object.
    sendEndpoint_.SendReady = nullptr;
    sendEndpoint_.InterfacesChanged = nullptr;
    receiveEndpoint_.DataArrival = nullptr;
}

std::optional<StartupError> ChatForm::Load()
{
    // On an error nothing below runs: no callback is set and sweep_ stays null, which makes
    // SendToAll do nothing and LinesWaiting return 0.
    Startup started = RunStartup(sendEndpoint_, receiveEndpoint_, peers_);
    if (started.error)
        return started.error;
    hostName_ = sendEndpoint_.LocalHostName();
    sweep_ = std::make_unique<SendSweep>(sendEndpoint_, peers_);
    receiver_ = std::make_unique<MessageReceiver>(
        receiveEndpoint_, sendEndpoint_,
        [this](const std::string& text, std::uint32_t source) { OnArrival(text, source); });
    sweep_->LineFailed = [this](const std::string& input, const std::string& reason) {
        OnLineFailed(input, reason);
    };
    sendEndpoint_.SendReady = [this] { sweep_->Resume(); };
    receiveEndpoint_.DataArrival = [this] { receiver_->OnDataArrival(); };
    // Told of every change, so that Send's description is right without a line sent.
    sendEndpoint_.InterfacesChanged = [this] {
        const auto& interfaces = sendEndpoint_.Interfaces();
        FollowNetwork(ChooseLocalNetwork(interfaces), interfaces);
    };
    network_ = started.network;
    if (network_)
        sendEndpoint_.SendThrough(network_->interfaceIndex);
    ShowNetwork(sendEndpoint_.Interfaces());
    return std::nullopt;
}

void ChatForm::SendToAll()
{
    if (!sweep_)
        return;
    const std::string input = view_.InputText();
    hostName_ = sendEndpoint_.LocalHostName();
    const std::string line = ChatLine(hostName_, input);
    // The interfaces as last reported serve the choice of network and the own addresses.
    sendEndpoint_.RefreshInterfaces();
    const std::vector<NetworkInterface>& interfaces = sendEndpoint_.Interfaces();
    const std::optional<LocalNetwork> network = ChooseLocalNetwork(interfaces);
    FollowNetwork(network, interfaces);
    const SendSweep::Result result = sweep_->SendToAll(line, input, network, AllAddresses(interfaces));
    switch (result.outcome) {
    case SendSweep::Outcome::Sent:
    case SendSweep::Outcome::Queued:
        // Remembered for queued lines too, since they can come back later; IsOwnLineBack compares
        // whole lines with these. The 65th pushes out the first.
        sentLines_.push_back(line);
        if (sentLines_.size() > RememberedLines)
            sentLines_.pop_front();
        // Only a line sent or queued empties the box; after the other outcomes the text stays for
        // another try.
        view_.SetInputText({});
        break;
    case SendSweep::Outcome::TooLong:
        view_.ShowSendProblem(TooLongMessage(language_, result.lineBytes));
        break;
    case SendSweep::Outcome::NotConnected:
        view_.ShowSendProblem(ConnectedWithoutIPv4(interfaces) ? NoIPv4AddressMessage(language_)
                                                               : NotConnectedMessage(language_));
        break;
    case SendSweep::Outcome::Failed:
        view_.ShowSendProblem(SendFailedMessage(language_, result.reason));
        break;
    }
}

void ChatForm::FollowNetwork(const std::optional<LocalNetwork>& network,
                             const std::vector<NetworkInterface>& interfaces)
{
    // Without a network the table stays as it was, and the sends keep their interface:
    // nothing new is sent until there is one, and lines already waiting keep theirs.
    if (network)
        peers_.BuildFor(network->address);
    if (network && network != network_)
        sendEndpoint_.SendThrough(network->interfaceIndex);
    // Assigned only after the comparison above, which needs the previous network to tell whether
    // the sending interface must change.
    network_ = network;
    ShowNetwork(interfaces);
}

void ChatForm::ShowNetwork(const std::vector<NetworkInterface>& interfaces)
{
    std::string description = NetworkDescription(language_, network_, peers_, ConnectedWithoutIPv4(interfaces));
    if (description != description_) {
        description_ = std::move(description);
        view_.ShowNetwork(description_);
    }
}

bool ChatForm::Close()
{
    // A second close while lines still go out must not start another timer or move the deadline.
    if (closing_)
        return false;
    if (LinesWaiting() == 0)
        return true;
    closing_ = true;
    closeDeadline_ = view_.Now() + std::chrono::seconds(CloseWaitSeconds);
    for (const std::string& problem : view_.HideWindow())
        SayOnStderr(problem);
    view_.StartTimer(CloseWaitSeconds, [this] {
        SayOnStderr(GaveUpSendingMessage(language_, LinesWaiting(), CloseWaitSeconds));
        view_.Quit(1);
    });
    sweep_->Drained = [this] { view_.Quit(0); };
    return false;
}

std::size_t ChatForm::LinesWaiting() const
{
    return sweep_ ? sweep_->LinesWaiting() : 0;
}

void ChatForm::HandOverBeforeEnd()
{
    if (LinesWaiting() == 0)
        return;
    // Read before closing_ is set below, as it picks both the deadline and the closing message. A
    // window closed 10 seconds ago leaves 5 of the 15; one still open gets all 15.
    const bool closed = closing_;
    const auto until = closed ? closeDeadline_ : view_.Now() + std::chrono::seconds(CloseWaitSeconds);
    closing_ = true; // a line no host takes is said on stderr
    // The loop sees for itself when the queue is empty; left set, the callback would call the
    // view's Quit.
    sweep_->Drained = nullptr;
    for (;;) {
        // Tried before the clock is read, so the lines get one attempt even when the deadline has
        // already passed.
        sweep_->Resume();
        if (LinesWaiting() == 0)
            return;
        const auto now = view_.Now();
        if (now >= until)
            break;
        // Rounded up: with 0.4 ms left the wait is 1 ms, where rounding down would give 0 and keep
        // the loop spinning until the deadline.
        sendEndpoint_.WaitForRoom(std::chrono::ceil<std::chrono::milliseconds>(until - now));
    }
    SayOnStderr(closed ? GaveUpSendingMessage(language_, LinesWaiting(), CloseWaitSeconds)
                       : DisplayLostMessage(language_, LinesWaiting(), CloseWaitSeconds));
}

std::size_t ChatForm::LineBytes(std::size_t inputBytes) const
{
    // A line built from an empty input gives the bytes that the host name and separator take; the
    // input's own are added.
    return ChatLine(hostName_, {}).size() + inputBytes;
}

bool ChatForm::InputFits(std::size_t inputBytes) const
{
    // Before Load has succeeded there is no host name to count, so any size passes.
    return !sweep_ || LineBytes(inputBytes) <= MaxDatagramBytes;
}

void ChatForm::RefuseInput(std::size_t inputBytes)
{
    view_.ShowSendProblem(TooLongToAddMessage(language_, sweep_ ? LineBytes(inputBytes) : inputBytes));
}

void ChatForm::ActivationChanged(bool active)
{
    active_ = active;
    // Clearing the flag lets the next arrival in the background ask again.
    if (active && askedForAttention_) {
        askedForAttention_ = false;
        view_.StopAskingForAttention();
    }
}

void ChatForm::OnLineFailed(const std::string& input, const std::string& reason)
{
    if (closing_) { // there is no box left to give it back to
        SayOnStderr(LineNotSentMessage(language_, input, reason));
        return;
    }
    // The line left the box when it was queued; give it back unless the user has
    // started another.
    if (view_.InputText().empty()) {
        view_.SetInputText(input);
        view_.ShowSendProblem(SendFailedMessage(language_, reason));
    } else {
        view_.ShowSendProblem(LineNotSentMessage(language_, input, reason));
    }
}

void ChatForm::OnArrival(const std::string& text, std::uint32_t source)
{
    view_.AddItem(text, source);
    // This host's own line is listed like any other, but neither announced nor a reason to ask for
    // attention.
    if (IsOwnLineBack(text, source))
        return;
    view_.AnnounceArrival(text);
    if (askedForAttention_ || active_)
        return;
    askedForAttention_ = true;
    view_.AskForAttention();
}

bool ChatForm::IsOwnLineBack(const std::string& text, std::uint32_t source) const
{
    // A line of this host's from one of its own addresses; anyone may send the same words.
    if (std::find(sentLines_.begin(), sentLines_.end(), text) == sentLines_.end())
        return false;
    // Looked up only once the text has matched, so a flood of other hosts' lines does not cost an
    // address query each.
    const std::vector<std::uint32_t> own = sendEndpoint_.LocalIPs();
    return std::find(own.begin(), own.end(), source) != own.end();
}

void ChatForm::SayOnStderr(const std::string& message)
{
    view_.SayOnStderr("subnetchat: " + message);
}

} // namespace subnetchat
