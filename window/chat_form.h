#pragma once

#include "net/endpoint.h"
#include "window/language.h"
#include "window/startup.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace subnetchat {

class MessageReceiver;
class SendSweep;

// How long a closed window's process goes on handing queued lines to the system.
inline constexpr int CloseWaitSeconds = 15;

// The controls ChatWindow drives, whatever toolkit draws them, and the few things of the
// platform its behaviour needs. Texts are UTF-8.
class ChatView {
public:
    [[nodiscard]] virtual std::string InputText() const = 0; // the input box
    virtual void SetInputText(const std::string& text) = 0;
    // The message list's new last item, from the sender's address (host order).
    virtual void AddItem(const std::string& text, std::uint32_t source) = 0;
    // Must not hold up the event loop for long: arrivals keep coming while it shows.
    virtual void ShowSendProblem(const std::string& message) = 0;
    // Ask the window system to mark the window in the background, without taking the
    // focus or raising it, until it is next active.
    virtual void AskForAttention() = 0;
    // Someone else's line was listed: tell screen readers, as the platform does.
    virtual void AnnounceArrival(const std::string& text) = 0;
    // The window is active again: the mark goes, where the window system leaves it.
    virtual void StopAskingForAttention() = 0;

    // The window goes from the screen, and what it shows with it, while the process
    // goes on. Returns the problems it had yet to show, which are said on stderr.
    [[nodiscard]] virtual std::vector<std::string> HideWindow() = 0;
    // Runs `fired` once from the event loop, that many seconds from now.
    virtual void StartTimer(int seconds, std::function<void()> fired) = 0;
    // The time now, on a clock that only goes forward.
    [[nodiscard]] virtual std::chrono::steady_clock::time_point Now() const = 0;
    // One line for the user where no window is left to show it: stderr.
    virtual void SayOnStderr(const std::string& line) = 0;
    // Ends the event loop, and the process with this status.
    virtual void Quit(int status) = 0;
    // Where Send sends to, or that there is nowhere, for the Send button's tooltip and
    // accessible description; told again, from the event loop, as soon as it changes, and
    // screen readers are to hear of it.
    virtual void ShowNetwork(const std::string& description) = 0;

protected:
    ~ChatView() = default;
};

// The chat window's behaviour, the same on every platform: the start-up sequence, the peer table
// following the network, what each outcome of a sweep does to the input box, arrivals
// into the list, asking for attention, and closing while lines still go out.
class ChatForm {
public:
    // sendEndpoint sends, receiveEndpoint receives; both must outlive the form. What it tells the
    // user is in the given language.
    ChatForm(DatagramEndpoint& sendEndpoint, DatagramEndpoint& receiveEndpoint, ChatView& view,
             Language language = Language::English);
    ~ChatForm();
    ChatForm(const ChatForm&) = delete;
    ChatForm& operator=(const ChatForm&) = delete;

    [[nodiscard]] Language TextLanguage() const { return language_; }

    // Binds, reads the address, builds the peer table; the window may be shown only
    // when it returns nothing.
    [[nodiscard]] std::optional<StartupError> Load();

    // Enter in the input box or a click on Send: the line goes to the network this computer is
    // on now, for which the peer table is built anew when it has changed.
    void SendToAll();

    // The user (or the system) closes the window. True when it may simply go: no line
    // waits. Else the window is hidden and the lines still go to every host; the program
    // ends with status 0 once they are handed over, or with 1 after CloseWaitSeconds,
    // saying so on stderr, as it says any line that then reaches no host.
    [[nodiscard]] bool Close();
    [[nodiscard]] std::size_t LinesWaiting() const;
    // The process ends as soon as this returns, whatever the program does (the display has
    // gone). The lines still waiting are handed over first, the sweep waiting on the socket
    // itself, until CloseWaitSeconds after the window was closed, or from now when it was
    // not; what is left then is said on stderr. Nothing of the window is used.
    void HandOverBeforeEnd();

    // Whether an input of this size still makes a line one datagram can carry, with the
    // host name as it was at the last line.
    [[nodiscard]] bool InputFits(std::size_t inputBytes) const;
    // Tells the user why an edit that would have made the input this size was refused.
    void RefuseInput(std::size_t inputBytes);

    // The window became the active one, or stopped being it.
    void ActivationChanged(bool active);

private:
    void FollowNetwork(const std::optional<LocalNetwork>& network, const std::vector<NetworkInterface>& interfaces);
    void ShowNetwork(const std::vector<NetworkInterface>& interfaces); // tells the view when it changed
    [[nodiscard]] std::size_t LineBytes(std::size_t inputBytes) const;
    void OnLineFailed(const std::string& input, const std::string& reason);
    void OnArrival(const std::string& text, std::uint32_t source);
    [[nodiscard]] bool IsOwnLineBack(const std::string& text, std::uint32_t source) const;
    // One line on stderr, after the program's name.
    void SayOnStderr(const std::string& message);

    // The chat lines of this host's last sweeps, newest last, as they will come back.
    static constexpr std::size_t RememberedLines = 64;
    std::deque<std::string> sentLines_;

    DatagramEndpoint& sendEndpoint_;
    DatagramEndpoint& receiveEndpoint_;
    ChatView& view_;
    Language language_;
    std::string hostName_;
    std::optional<LocalNetwork> network_; // as last seen; the peer table is for the last one there was
    std::string description_;             // of where Send sends to, as last shown
    PeerTable peers_;                     // the sweep reads it: declared first, goes last
    std::unique_ptr<SendSweep> sweep_;
    std::unique_ptr<MessageReceiver> receiver_;
    bool closing_ = false;
    std::chrono::steady_clock::time_point closeDeadline_; // once closing
    bool active_ = false;
    // Once until the window is next active: a flood must not cost a request a line, nor
    // a question to the system.
    bool askedForAttention_ = false;
};

} // namespace subnetchat
