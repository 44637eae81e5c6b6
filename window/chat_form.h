#pragma once

#include "net/endpoint.h"
#include "window/startup.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace subnetchat {

class MessageReceiver;
class SendSweep;

// How long a closed window's process goes on handing queued lines to the system.
inline constexpr int CloseWaitSeconds = 15;

// The controls Form1 drives, whatever toolkit draws them. Texts are UTF-8.
class ChatView {
public:
    [[nodiscard]] virtual std::string InputText() const = 0; // Text1
    virtual void SetInputText(const std::string& text) = 0;
    virtual void AddItem(const std::string& text) = 0; // text2's new last item
    // Must not hold up the event loop for long: arrivals keep coming while it shows.
    virtual void ShowSendProblem(const std::string& message) = 0;
    // Someone else's line was listed: when the window is in the background, ask the
    // window system to mark it, without taking the focus or raising it.
    virtual void AskForAttention() = 0;

protected:
    ~ChatView() = default;
};

// Form1's behaviour, the same on every platform: the start-up sequence, what each
// outcome of a sweep does to the input box, and arrivals into the list.
class ChatForm {
public:
    // Winsock1 sends, Winsock2 receives; both must outlive the form.
    ChatForm(DatagramEndpoint& winsock1, DatagramEndpoint& winsock2, ChatView& view);
    ~ChatForm();
    ChatForm(const ChatForm&) = delete;
    ChatForm& operator=(const ChatForm&) = delete;

    // Binds, reads the address, builds the peer table; the window may be shown only
    // when it returns nothing.
    [[nodiscard]] std::optional<StartupError> Load();

    // Enter in Text1 or a click on Send.
    void SendToAll();

    // The window is closing. Lines that left the box still go to every host; `ended` runs
    // once nothing waits, at once when nothing does. A line that then reaches no host is
    // told through `said`: there is no box left to give it back to.
    void Close(std::function<void()> ended, std::function<void(const std::string& message)> said);
    [[nodiscard]] std::size_t LinesWaiting() const;

    // Whether an input of this size still makes a line one datagram can carry.
    [[nodiscard]] bool InputFits(std::size_t inputBytes) const;
    // Tells the user why an edit that would have made the input this size was refused.
    void RefuseInput(std::size_t inputBytes);

private:
    void OnLineFailed(const std::string& input, const std::string& reason);
    void OnArrival(const std::string& text, std::uint32_t source);
    [[nodiscard]] bool IsOwnLineBack(const std::string& text, std::uint32_t source) const;

    // The chat lines of this host's last sweeps, newest last, as they will come back.
    static constexpr std::size_t RememberedLines = 64;
    std::deque<std::string> sentLines_;

    DatagramEndpoint& winsock1_;
    DatagramEndpoint& winsock2_;
    ChatView& view_;
    std::unique_ptr<SendSweep> sweep_;
    std::unique_ptr<MessageReceiver> receiver_;
    std::function<void(const std::string&)> saidWhenClosed_;
};

} // namespace subnetchat
