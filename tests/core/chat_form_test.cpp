/*
 * Drives a ChatForm through two fake endpoints and a fake view, so that no window or socket is
 * needed. A test loads the form, sets the fake socket's answer and the text in the box, and then
 * plays the outside world: Enter pressed, a datagram arriving, interfaces changing, room in the
 * socket, the window closing. What the form did is read back from the lists the fakes keep. The
 * fixtures build on one another, from a plain form to one with lines stuck in its queue, and
 * tables of cases cover the variations.
 */
#include "window/chat_form.h"

#include "window/send_problems.h"

#include "tests/support/fake_endpoint.h"

#include <gtest/gtest.h>

#include <utility>

namespace subnetchat {
namespace {

using testing::FakeEndpoint;

// Records what the form asks of its window, in order, so that tests can check how often something
// was asked as well as what. Nothing here acts by itself: the timer fires when a test calls it,
// and the clock stands still until a test moves it.
struct FakeView final : ChatView {
    std::string InputText() const override { return input; }
    void SetInputText(const std::string& text) override { input = text; }
    void AddItem(const std::string& text, std::uint32_t) override { items.push_back(text); }
    void ShowSendProblem(const std::string& message) override { problems.push_back(message); }
    void AskForAttention() override { ++attentionAsked; }
    void StopAskingForAttention() override { ++attentionStopped; }
    // Hands the problems over and leaves the list empty, so a second call would return none.
    std::vector<std::string> HideWindow() override
    {
        hidden = true;
        return std::exchange(unshownProblems, {});
    }
    // Keeps the latest callback, while the seconds pile up in a list: a timer started twice shows
    // there as two entries.
    void StartTimer(int seconds, std::function<void()> fired) override
    {
        timerSeconds.push_back(seconds);
        timer = std::move(fired);
    }
    std::chrono::steady_clock::time_point Now() const override { return now; }
    void SayOnStderr(const std::string& line) override { stderrLines.push_back(line); }
    void Quit(int status) override { quitStatuses.push_back(status); }
    void ShowNetwork(const std::string& description) override { networks.push_back(description); }
    void AnnounceArrival(const std::string& text) override { announced.push_back(text); }

    std::string input;
    std::vector<std::string> networks;
    int attentionAsked = 0;
    int attentionStopped = 0;
    bool hidden = false;
    std::vector<std::string> unshownProblems;
    std::vector<int> timerSeconds;
    std::function<void()> timer;
    // Starts at the clock's epoch. Tests move it forward by whole waits, so what counts is the
    // difference between two readings, not the value.
    std::chrono::steady_clock::time_point now;
    std::vector<std::string> stderrLines;
    std::vector<int> quitStatuses;
    std::vector<std::string> announced;
    std::vector<std::string> items;
    std::vector<std::string> problems;
};

class ChatFormTest : public ::testing::Test {
protected:
    FakeEndpoint sendEndpoint;
    FakeEndpoint receiveEndpoint;
    FakeView view;
    // Declared last: the endpoints and the view it is given are constructed before it and
    // destroyed after it.
    ChatForm form{sendEndpoint, receiveEndpoint, view};
};

// The box must keep its text as well, so that a line entered too early is not lost.
TEST_F(ChatFormTest, nothingIsSentBeforeLoad)
{
    view.input = "early";
    form.SendToAll();
    EXPECT_TRUE(sendEndpoint.sent.empty());
    EXPECT_EQ(view.input, "early");
}

TEST_F(ChatFormTest, aFailedLoadLeavesTheFormDeaf)
{
    receiveEndpoint.bindResult = {BindError::PortInUse, "in use"};
    // Load's result tests true when it failed, here because the port is taken. The
    // ASSERT_FALSE(form.Load()) that opens most other tests therefore means that loading
    // succeeded.
    ASSERT_TRUE(form.Load());
    // No handler may be left on the receiving endpoint, so a datagram could not reach a form that
    // failed to load.
    EXPECT_FALSE(receiveEndpoint.DataArrival);
    view.input = "x";
    form.SendToAll();
    EXPECT_TRUE(sendEndpoint.sent.empty());
}

TEST_F(ChatFormTest, arrivalsFromTheOwnNetworkBecomeItemsInOrder)
{
    ASSERT_FALSE(form.Load());
    receiveEndpoint.Arrive("hostb : one", "10.77.0.20");
    receiveEndpoint.Arrive("stranger : no", "192.0.2.1");
    receiveEndpoint.Arrive("hostb : two", "10.77.0.20");
    EXPECT_EQ(view.items, (std::vector<std::string>{"hostb : one", "hostb : two"}));
}

struct OutcomeCase {
    const char* name;
    SendStatus everySend;
    std::size_t inputBytes;
    bool boxEmptied;
    const char* problemSays; // nothing when no problem is shown
};

class SendOutcomeTest : public ChatFormTest, public ::testing::WithParamInterface<OutcomeCase> {};

// Sends one line of the given size while the socket gives each host the same answer. A queued line
// empties the box just as a sent one does; a line that failed or is too long stays there to be
// tried again.
TEST_P(SendOutcomeTest, theBoxAndTheMessageFollowTheSweepsOutcome)
{
    const OutcomeCase& c = GetParam();
    ASSERT_FALSE(form.Load());
    // The words "cable unplugged" come with each status, even Sent, so the cases without a problem
    // also prove that the form ignores them unless the send failed.
    sendEndpoint.decide = [&](const std::string&) -> SendResult { return {c.everySend, "cable unplugged"}; };
    const std::string typed(c.inputBytes, 'x');
    view.input = typed;
    form.SendToAll();
    EXPECT_EQ(view.input, c.boxEmptied ? std::string() : typed);
    // Looks at the first character, so a case that expects no problem must give an empty string,
    // not a null pointer.
    if (*c.problemSays) {
        ASSERT_EQ(view.problems.size(), 1u);
        EXPECT_NE(view.problems[0].find(c.problemSays), std::string::npos) << view.problems[0];
    } else {
        EXPECT_TRUE(view.problems.empty());
    }
}

// "hosta : " is 8 bytes, so 65,499 typed bytes fill one datagram exactly.
INSTANTIATE_TEST_SUITE_P(Outcomes, SendOutcomeTest,
    ::testing::Values(
        OutcomeCase{"sent", SendStatus::Sent, 5, true, ""},
        OutcomeCase{"largestLineSent", SendStatus::Sent, 65499, true, ""},
        OutcomeCase{"queued", SendStatus::WouldBlock, 5, true, ""},
        OutcomeCase{"failed", SendStatus::Failed, 5, false, "cable unplugged"},
        OutcomeCase{"tooLong", SendStatus::Sent, 65500, false, "65,508 bytes"}),
    [](const auto& row) { return std::string(row.param.name); });

// The network as the fake endpoint shows it at each step, and what Enter then does.
struct NetworkStep {
    std::vector<NetworkInterface> interfaces;
    const char* firstHost; // that got the line; nothing when it stays in the box
    const char* lastHost;
    const char* shown; // Send's description afterwards
};

// Changes its own copy, so a shared constant such as Eth0 stays plugged in for the other stories.
NetworkInterface Unplugged(NetworkInterface interface)
{
    interface.carrier = false;
    return interface;
}

// An interface that carries the default route and yet is no local network. The stories expect it
// to be passed over even when listed ahead of Eth0, and to count as not connected when it is
// alone.
NetworkInterface FullTunnel()
{
    NetworkInterface tunnel = testing::Lan({"10.8.0.2"}, "tun0", 24);
    tunnel.kind = InterfaceKind::PointToPoint;
    tunnel.broadcast = false;
    tunnel.defaultRoute = DefaultRoute{0, std::nullopt};
    return tunnel;
}

// The interfaces Load finds, then the steps, played in order on the same form: what one step
// leaves behind is there for the next.
struct NetworkStory {
    const char* name;
    std::vector<NetworkInterface> atStart;
    std::vector<NetworkStep> steps;
};

class NetworkStoryTest : public ChatFormTest, public ::testing::WithParamInterface<NetworkStory> {};

const char* const NotConnected
    = "Not connected to a network: a line stays in the box until Send is pressed again once this computer is on one";
// The test below compares a step's text with this constant by address, to choose which message it
// expects. A story must therefore name the constant; a literal with the same words might not
// match.
const char* const WithoutIPv4 = "Connected, but without an IPv4 address: a line stays in the box until Send is "
                                "pressed again once this computer has one";

// Each step changes the network, presses Send and checks three things together: where the line
// went, what the box and the problems hold, and how the network is described afterwards.
TEST_P(NetworkStoryTest, eachLineGoesToTheNetworkOfTheMomentOrStaysInTheBox)
{
    const NetworkStory& story = GetParam();
    sendEndpoint.interfaces = receiveEndpoint.interfaces = story.atStart;
    ASSERT_FALSE(form.Load()) << "the window shows, network or not";
    EXPECT_EQ(receiveEndpoint.boundPort, 25);
    for (std::size_t i = 0; i < story.steps.size(); ++i) {
        const NetworkStep& step = story.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        // Set directly, without a notice of change, so SendToAll has to look at the interfaces
        // itself to find the new network.
        sendEndpoint.interfaces = receiveEndpoint.interfaces = step.interfaces;
        // Sends and problems start afresh at each step, since the checks below look at the first
        // and last entries or at the whole list.
        sendEndpoint.sent.clear();
        view.problems.clear();
        view.input = "line " + std::to_string(i);
        form.SendToAll();
        if (step.firstHost) {
            EXPECT_EQ(view.input, "");
            EXPECT_TRUE(view.problems.empty());
            ASSERT_FALSE(sendEndpoint.sent.empty());
            EXPECT_EQ(sendEndpoint.sent.front().host, step.firstHost);
            EXPECT_EQ(sendEndpoint.sent.back().host, step.lastHost);
            // The expected number comes from the same choice of network the program offers, made
            // here on the step's interfaces. Earlier steps' entries are still in sendThrough,
            // hence the last one.
            EXPECT_EQ(sendEndpoint.sendThrough.back(), ChooseLocalNetwork(step.interfaces)->interfaceIndex)
                << "the sends leave by the chosen interface";
        } else {
            EXPECT_EQ(view.input, "line " + std::to_string(i)) << "kept in the box";
            EXPECT_TRUE(sendEndpoint.sent.empty());
            // The message box and the tooltip say the same.
            EXPECT_EQ(view.problems, std::vector<std::string>{step.shown == WithoutIPv4
                                                                  ? NoIPv4AddressMessage(Language::English)
                                                                  : NotConnectedMessage(Language::English)});
        }
        // This list is not cleared between steps: the description is told again only when it
        // changes, so after a step that changed nothing the last entry is still the one that
        // holds.
        ASSERT_FALSE(view.networks.empty());
        EXPECT_EQ(view.networks.back(), step.shown);
    }
}

const NetworkInterface Eth0 = testing::Lan({"10.77.0.10"});
const char* const OnEth0 = "Sends to 10.77.0.1 to 10.77.0.254 (eth0)";

NetworkInterface Wlan0(std::vector<std::string> addresses)
{
    NetworkInterface wlan = testing::Lan(addresses, "wlan0");
    // Differs from the 2 that the test below sees for eth0, so that a move between the two
    // interfaces shows in sendThrough.
    wlan.index = 3;
    return wlan;
}

INSTANTIATE_TEST_SUITE_P(Networks, NetworkStoryTest,
    ::testing::Values(
        NetworkStory{"steadyLan", {Eth0}, {{{Eth0}, "10.77.0.1", "10.77.0.254", OnEth0}}},
        NetworkStory{"addressMovesToAnotherSlash24", {Eth0},
                     {{{Eth0}, "10.77.0.1", "10.77.0.254", OnEth0},
                      {{testing::Lan({"192.168.5.3"})}, "192.168.5.1", "192.168.5.254",
                       "Sends to 192.168.5.1 to 192.168.5.254 (eth0)"}}},
        NetworkStory{"noNetworkAtStartThenOne", {},
                     {{{}, nullptr, nullptr, NotConnected},
                      {{Unplugged(Eth0)}, nullptr, nullptr, NotConnected},
                      {{Eth0}, "10.77.0.1", "10.77.0.254", OnEth0}}},
        NetworkStory{"cablePulledThenBack", {Eth0},
                     {{{Unplugged(Eth0)}, nullptr, nullptr, NotConnected},
                      {{Eth0}, "10.77.0.1", "10.77.0.254", OnEth0}}},
        NetworkStory{"fullTunnelComesUp", {Eth0},
                     {{{FullTunnel(), Eth0}, "10.77.0.1", "10.77.0.254", OnEth0}}},
        NetworkStory{"onlyATunnel", {FullTunnel()}, {{{FullTunnel()}, nullptr, nullptr, NotConnected}}},
        NetworkStory{"slash25", {testing::Lan({"10.77.0.200"}, "eth0", 25)},
                     {{{testing::Lan({"10.77.0.200"}, "eth0", 25)}, "10.77.0.129", "10.77.0.254",
                       "Sends to 10.77.0.129 to 10.77.0.254 (eth0)"}}},
        NetworkStory{"ipv6Only", {testing::Lan({})},
                     {{{testing::Lan({})}, nullptr, nullptr, WithoutIPv4},
                      {{Unplugged(testing::Lan({}))}, nullptr, nullptr, NotConnected},
                      {{Eth0}, "10.77.0.1", "10.77.0.254", OnEth0}}},
        NetworkStory{"wifiTakesOverFromACablePulled", {Eth0, Wlan0({"10.77.9.4"})},
                     {{{Eth0, Wlan0({"10.77.9.4"})}, "10.77.0.1", "10.77.0.254", OnEth0},
                      {{Unplugged(Eth0), Wlan0({"10.77.9.4"})}, "10.77.9.1", "10.77.9.254",
                       "Sends to 10.77.9.1 to 10.77.9.254 (wlan0)"}}},
        NetworkStory{"linkLocal", {testing::Lan({"169.254.3.4"}, "eth0", 16)},
                     {{{testing::Lan({"169.254.3.4"}, "eth0", 16)}, "169.254.3.1", "169.254.3.254",
                       "Sends to 169.254.3.1 to 169.254.3.254 (eth0). This computer gave itself an address "
                       "(169.254...) because no DHCP server answered: only computers whose address begins with "
                       "169.254.3. get the lines."}}}),
    [](const auto& row) { return std::string(row.param.name); });

// SendToAll is not called here: the notice of a change must be enough. The sends move from
// interface 2 to 3 along with the address. When wlan0 then loses its address, the description
// changes but the interface number stays, and losing the interface altogether changes the
// description once more.
TEST_F(ChatFormTest, sendsDescriptionAndInterfaceFollowEachChangeWithoutASweep)
{
    ASSERT_FALSE(form.Load());
    EXPECT_EQ(view.networks, std::vector<std::string>{OnEth0});
    EXPECT_EQ(sendEndpoint.sendThrough, std::vector<unsigned>{2});
    // The second interface has no IPv4 address, so the choice stays with eth0 and there is nothing
    // new to tell.
    sendEndpoint.ChangeInterfaces({Eth0, testing::Lan({}, "eth1")});
    EXPECT_EQ(view.networks.size(), 1u) << "told again only when it changes";
    sendEndpoint.ChangeInterfaces({Wlan0({"10.77.9.4"})});
    EXPECT_EQ(view.networks.back(), "Sends to 10.77.9.1 to 10.77.9.254 (wlan0)");
    EXPECT_EQ(sendEndpoint.sendThrough, (std::vector<unsigned>{2, 3}));
    sendEndpoint.ChangeInterfaces({Wlan0({})});
    EXPECT_EQ(view.networks.back(), WithoutIPv4);
    EXPECT_EQ(sendEndpoint.sendThrough, (std::vector<unsigned>{2, 3})) << "kept for the lines still waiting";
    sendEndpoint.ChangeInterfaces({});
    EXPECT_EQ(view.networks.back(), NotConnected);
    EXPECT_TRUE(sendEndpoint.sent.empty());
    EXPECT_EQ(receiveEndpoint.interfacesReads, 0) << "one endpoint watches the interfaces";
}

// InputFits is asked about sizes again and again, so it must measure with the name read earlier.
// Reading the name, like looking at the interfaces, belongs to sending a line.
TEST_F(ChatFormTest, theHostNameIsReadOncePerLineNotPerKey)
{
    ASSERT_FALSE(form.Load());
    const int atLoad = sendEndpoint.hostNameReads;
    const int interfacesAtLoad = sendEndpoint.interfacesReads;
    for (std::size_t typed = 0; typed < 100; ++typed)
        EXPECT_TRUE(form.InputFits(typed));
    EXPECT_EQ(sendEndpoint.hostNameReads, atLoad);
    // A name that changes is taken at the next line, and sizes are measured with it.
    sendEndpoint.hostName = std::string(1000, 'h');
    view.input = "x";
    form.SendToAll();
    EXPECT_EQ(sendEndpoint.hostNameReads, atLoad + 1);
    EXPECT_EQ(sendEndpoint.interfacesReads, interfacesAtLoad + 1) << "one look at the interfaces a line";
    EXPECT_EQ(sendEndpoint.sent.back().bytes, std::string(1000, 'h') + " : x");
    // The new name and " : " take 1000 + 3 = 1003 bytes. A text that fills the remainder of the
    // datagram still fits, and one byte more does not.
    EXPECT_TRUE(form.InputFits(MaxDatagramBytes - 1003));
    EXPECT_FALSE(form.InputFits(MaxDatagramBytes - 1002));
}

class LineFailedTest : public ChatFormTest {
protected:
    // The first line waits for room, then every host refuses it.
    void QueueALineThatWillFail()
    {
        ASSERT_FALSE(form.Load());
        blocked = true;
        // Reads the flag at each call, so clearing it later turns the same answer from "wait" into
        // "refused" without a new function.
        sendEndpoint.decide = [this](const std::string&) -> SendResult {
            return {blocked ? SendStatus::WouldBlock : SendStatus::Failed, "no route"};
        };
        view.input = "lost line";
        form.SendToAll();
        // An empty box shows that the line was taken into the queue; what follows is about a line
        // the user has already let go of.
        ASSERT_EQ(view.input, "");
        blocked = false;
    }

    bool blocked = false;
};

// The test raises SendReady itself, as a socket with room again would. The queued line is tried
// once more and refused by each host, and that must give one message, not one for each host.
TEST_F(LineFailedTest, anEmptyBoxGetsTheLineBack)
{
    QueueALineThatWillFail();
    sendEndpoint.SendReady();
    EXPECT_EQ(view.input, "lost line");
    ASSERT_EQ(view.problems.size(), 1u);
    EXPECT_EQ(view.problems[0], SendFailedMessage(Language::English, "no route"));
}

// The box cannot take the lost line back without destroying what was typed since, so the message
// has to carry its words, or they would be gone.
TEST_F(LineFailedTest, aNewLineInTheBoxIsKeptAndTheMessageQuotesTheLostOne)
{
    QueueALineThatWillFail();
    view.input = "typing on";
    sendEndpoint.SendReady();
    EXPECT_EQ(view.input, "typing on");
    ASSERT_EQ(view.problems.size(), 1u);
    EXPECT_EQ(view.problems[0], LineNotSentMessage(Language::English, "lost line", "no route"));
    EXPECT_NE(view.problems[0].find("lost line"), std::string::npos);
}

struct AttentionCase {
    const char* name;
    const char* typed; // sent before the arrival; nothing when null
    SendStatus everySend;
    const char* arrives;
    const char* from;
    bool asks;
};

class AttentionTest : public ChatFormTest, public ::testing::WithParamInterface<AttentionCase> {};

TEST_P(AttentionTest, onlyALineThatIsNotTheUsersOwnAsksForAttentionAndIsAnnounced)
{
    const AttentionCase& c = GetParam();
    ASSERT_FALSE(form.Load());
    if (c.typed) {
        sendEndpoint.decide = [&](const std::string&) -> SendResult { return {c.everySend, "no route"}; };
        view.input = c.typed;
        form.SendToAll();
    }
    // The form has not been told that its window is active, so nothing but the line's origin can
    // hold the request back.
    receiveEndpoint.Arrive(c.arrives, c.from);
    ASSERT_EQ(view.items, std::vector<std::string>{c.arrives}) << "listed either way";
    EXPECT_EQ(view.attentionAsked, c.asks ? 1 : 0);
    EXPECT_EQ(view.announced, c.asks ? std::vector<std::string>{c.arrives} : std::vector<std::string>{});
}

// This host is hosta at 10.77.0.10.
INSTANTIATE_TEST_SUITE_P(Arrivals, AttentionTest,
    ::testing::Values(
        AttentionCase{"anotherHostsLine", nullptr, SendStatus::Sent, "hostb : hi", "10.77.0.20", true},
        AttentionCase{"ownLineBack", "hi", SendStatus::Sent, "hosta : hi", "10.77.0.10", false},
        AttentionCase{"ownQueuedLineBack", "hi", SendStatus::WouldBlock, "hosta : hi", "10.77.0.10", false},
        AttentionCase{"ownWordsFromAnotherHost", "hi", SendStatus::Sent, "hosta : hi", "10.77.0.20", true},
        AttentionCase{"otherWordsFromThisHost", "hi", SendStatus::Sent, "hosta : bye", "10.77.0.10", true},
        AttentionCase{"aLineThatWasNotSent", "hi", SendStatus::Failed, "hosta : hi", "10.77.0.10", true}),
    [](const auto& row) { return std::string(row.param.name); });

// Nothing comes back until all 64 lines are sent, so the form has to remember at least that many
// of its own lines at once.
TEST_F(ChatFormTest, everyOneOfTheLastLinesSentComesBackWithoutAskingForAttention)
{
    ASSERT_FALSE(form.Load());
    for (int i = 0; i < 64; ++i) {
        view.input = "line " + std::to_string(i);
        form.SendToAll();
    }
    for (int i = 0; i < 64; ++i)
        receiveEndpoint.Arrive("hosta : line " + std::to_string(i), "10.77.0.10");
    EXPECT_EQ(view.items.size(), 64u);
    EXPECT_EQ(view.attentionAsked, 0);
    EXPECT_TRUE(view.announced.empty());
}

TEST_F(ChatFormTest, attentionIsAskedOnceUntilTheWindowIsActiveAndNeverWhileItIs)
{
    ASSERT_FALSE(form.Load());
    struct Step {
        const char* what;
        int activation; // -1 none, 0 left, 1 activated
        int arrivals;
        // This count and the next are totals since the start of the test, not changes within a
        // step.
        int asked;
        int stopped;
    };
    // Five arrivals in the background ask once, and activation stops that request. Activating
    // again with no request open must not stop anything. After leaving, new lines ask a second
    // time, and leaving again neither withdraws that request nor repeats it.
    const Step steps[] = {
        {"a flood in the background", -1, 5, 1, 0},
        {"activated", 1, 0, 1, 1},
        {"lines while active", -1, 3, 1, 1},
        {"activated again, nothing asked", 1, 0, 1, 1},
        {"left", 0, 0, 1, 1},
        {"a line in the background again", -1, 2, 2, 1},
        {"left again, still asked", 0, 1, 2, 1},
        {"activated at last", 1, 0, 2, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Activation comes before the step's arrivals: in "left again, still asked" the line
        // arrives when the window has already been left.
        if (step.activation >= 0)
            form.ActivationChanged(step.activation == 1);
        for (int i = 0; i < step.arrivals; ++i)
            receiveEndpoint.Arrive("hostb : hi", "10.77.0.20");
        EXPECT_EQ(view.attentionAsked, step.asked);
        EXPECT_EQ(view.attentionStopped, step.stopped);
    }
}

// Offers two kinds of queue to close on: the inherited line that will be refused, and two lines
// that go out once full is cleared.
class ClosingTest : public LineFailedTest {
protected:
    // Two lines wait for room in the socket.
    void QueueTwoLines()
    {
        ASSERT_FALSE(form.Load());
        sendEndpoint.decide = [this](const std::string&) -> SendResult {
            return full ? SendResult{SendStatus::WouldBlock, {}} : SendResult{};
        };
        view.input = "first";
        form.SendToAll();
        view.input = "second";
        form.SendToAll();
        ASSERT_EQ(form.LinesWaiting(), 2u);
    }

    bool full = true;
};

TEST_F(ClosingTest, withNothingWaitingTheWindowSimplyGoes)
{
    ASSERT_FALSE(form.Load());
    view.input = "typed, not sent";
    // The fake socket takes the line at once here, so it does not wait and cannot hold up the
    // close.
    form.SendToAll();
    EXPECT_EQ(form.LinesWaiting(), 0u);
    // True lets the window go right away; false means the form stays on to finish its queue and
    // calls Quit itself.
    EXPECT_TRUE(form.Close());
    EXPECT_FALSE(view.hidden);
    EXPECT_TRUE(view.timerSeconds.empty());
    EXPECT_TRUE(view.quitStatuses.empty());
}

TEST_F(ClosingTest, beforeLoadTheWindowSimplyGoes)
{
    EXPECT_TRUE(form.Close());
    EXPECT_TRUE(view.quitStatuses.empty());
}

TEST_F(ClosingTest, aWaitingLineStillReachesEveryHostAndThenTheProgramEndsWithZero)
{
    QueueTwoLines();
    EXPECT_FALSE(form.Close());
    EXPECT_TRUE(view.hidden);
    EXPECT_EQ(view.timerSeconds, std::vector<int>{CloseWaitSeconds});
    // A user may close again while the queue drains. That must neither end the program early nor
    // start the wait afresh.
    EXPECT_FALSE(form.Close()) << "a second close while closing";
    EXPECT_EQ(view.timerSeconds.size(), 1u) << "one timer";
    EXPECT_TRUE(view.quitStatuses.empty());
    full = false;
    sendEndpoint.SendReady();
    EXPECT_EQ(view.quitStatuses, std::vector<int>{0});
    // Two lines to 254 hosts each, 508 datagrams. The attempts the full socket turned away are not
    // among them, and the lines keep their order.
    ASSERT_EQ(sendEndpoint.sent.size(), 2 * 254u);
    EXPECT_EQ(sendEndpoint.sent.front().bytes, "hosta : first");
    EXPECT_EQ(sendEndpoint.sent.back().bytes, "hosta : second");
    EXPECT_EQ(sendEndpoint.sent.back().host, "10.77.0.254");
    EXPECT_TRUE(view.stderrLines.empty());
}

TEST_F(ClosingTest, whenTheTimeIsUpTheProgramSaysSoAndEndsWithOne)
{
    QueueTwoLines();
    EXPECT_FALSE(form.Close());
    ASSERT_TRUE(view.timer);
    // Fires the timer by hand while the socket is still full: both lines are given up, and the
    // exit status says so.
    view.timer();
    EXPECT_EQ(view.stderrLines,
              std::vector<std::string>{"subnetchat: " + GaveUpSendingMessage(Language::English, 2, CloseWaitSeconds)});
    EXPECT_EQ(view.quitStatuses, std::vector<int>{1});
}

TEST_F(ClosingTest, problemsTheWindowHadYetToShowAreSaidOnStderr)
{
    QueueTwoLines();
    // HideWindow returns these to the form. With the window gone, stderr is the place left to tell
    // them, each on a line of its own.
    view.unshownProblems = {"first problem", "second problem"};
    EXPECT_FALSE(form.Close());
    EXPECT_EQ(view.stderrLines,
              (std::vector<std::string>{"subnetchat: first problem", "subnetchat: second problem"}));
}

TEST_F(ClosingTest, aLineNoHostTookAfterTheCloseIsSaidNotPutBack)
{
    QueueALineThatWillFail();
    EXPECT_FALSE(form.Close());
    sendEndpoint.SendReady();
    // Zero although no host took the line: nothing was left waiting. Status 1 belongs to the close
    // whose time ran out.
    EXPECT_EQ(view.quitStatuses, std::vector<int>{0});
    EXPECT_EQ(view.stderrLines, std::vector<std::string>{"subnetchat: " + LineNotSentMessage(Language::English, "lost line", "no route")});
    EXPECT_EQ(view.input, "");
    EXPECT_TRUE(view.problems.empty());
}

// The process is about to end whatever happens (the display has gone) while two lines
// wait for room in the socket.
struct EndCase {
    const char* name;
    int closedSecondsBefore; // -1: the window was never closed
    bool roomComes;          // with the first wait
    int waitedMs;            // what it asked the socket to wait, in all
    const char* says;        // on stderr: "", "display" or "closed"
};

class HandOverBeforeEndTest : public ClosingTest, public ::testing::WithParamInterface<EndCase> {};

// Time already spent since a close counts against the wait: closed 10 seconds before,
// CloseWaitSeconds less 10 are left, and after 20 there is nothing left, so the form gives up
// without waiting.
TEST_P(HandOverBeforeEndTest, theLinesGoOutWithinTheClosesTimeAndWhatIsLeftIsSaid)
{
    const EndCase& c = GetParam();
    QueueTwoLines();
    if (c.closedSecondsBefore >= 0) {
        ASSERT_FALSE(form.Close());
        view.now += std::chrono::seconds(c.closedSecondsBefore);
    }
    // The fake clock advances only here, by the full time asked for, which is how the deadline is
    // reached in the cases without room. When room comes, the clock stays where it is.
    sendEndpoint.waited = [&](std::chrono::milliseconds longest) {
        if (c.roomComes)
            full = false;
        else
            view.now += longest;
    };
    form.HandOverBeforeEnd();

    // Adds up the waits asked for, not the time that passed. Where room comes with the first wait,
    // that one alone must have asked for the whole time left.
    int waited = 0;
    for (const auto wait : sendEndpoint.waits)
        waited += int(wait.count());
    EXPECT_EQ(waited, c.waitedMs);
    EXPECT_EQ(sendEndpoint.sent.size(), c.roomComes ? 2 * 254u : 0u);
    // The words depend on who ended it: a user who had closed the window is told that sending was
    // given up, anyone else that the display was lost.
    const std::string said = std::string(c.says) == "display" ? DisplayLostMessage(Language::English, 2, CloseWaitSeconds)
        : std::string(c.says) == "closed"                     ? GaveUpSendingMessage(Language::English, 2, CloseWaitSeconds)
                                                              : "";
    EXPECT_EQ(view.stderrLines, said.empty() ? std::vector<std::string>{} : std::vector<std::string>{"subnetchat: " + said});
    EXPECT_TRUE(view.quitStatuses.empty()) << "the process is ended for the program";
    // Hidden only where Close had hidden it before; HandOverBeforeEnd must not touch the window
    // itself.
    EXPECT_EQ(view.hidden, c.closedSecondsBefore >= 0) << "nothing of the window is used";
    EXPECT_TRUE(view.problems.empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, HandOverBeforeEndTest,
    ::testing::Values(
        EndCase{"roomComes", -1, true, CloseWaitSeconds * 1000, ""},
        EndCase{"noRoomInTime", -1, false, CloseWaitSeconds * 1000, "display"},
        EndCase{"closedBeforeAndRoomComes", 10, true, (CloseWaitSeconds - 10) * 1000, ""},
        EndCase{"closedBeforeAndNoRoomInTime", 10, false, (CloseWaitSeconds - 10) * 1000, "closed"},
        EndCase{"closedLongerBeforeThanItWaits", 20, false, 0, "closed"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ClosingTest, withNothingWaitingTheEndWaitsForNothing)
{
    ASSERT_FALSE(form.Load());
    form.HandOverBeforeEnd();
    EXPECT_TRUE(sendEndpoint.waits.empty());
    EXPECT_TRUE(view.stderrLines.empty());
}

TEST_F(ClosingTest, aLineNoHostTookBeforeTheEndIsSaidNotPutBack)
{
    QueueALineThatWillFail();
    // The test raises no SendReady here: HandOverBeforeEnd has to try the waiting line again by
    // itself, and then report the refusal on stderr.
    form.HandOverBeforeEnd();
    EXPECT_EQ(view.stderrLines, std::vector<std::string>{"subnetchat: " + LineNotSentMessage(Language::English, "lost line", "no route")});
    EXPECT_EQ(view.input, "");
    EXPECT_TRUE(view.problems.empty());
}

} // namespace
} // namespace subnetchat
