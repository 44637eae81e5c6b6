#include "net/send_sweep.h"

#include "net/address_text.h"
#include "tests/support/fake_endpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace subnetchat {
namespace {

using testing::FakeEndpoint;
using Outcome = SendSweep::Outcome;

// This host, 10.77.0.10, on a /24.
const LocalNetwork Slash24{"eth0", 2, 0x0A4D000Au, 24};

SendSweep::Result Send(SendSweep& sweep, const FakeEndpoint& sendEndpoint, std::string_view input,
                       const std::optional<LocalNetwork>& network = Slash24)
{
    return sweep.SendToAll(ChatLine("hosta", input), input, network, sendEndpoint.LocalIPs());
}

class SendSweepTest : public ::testing::Test {
protected:
    SendSweepTest()
    {
        peers.BuildFor(Slash24.address);
        sendEndpoint.SendReady = [this] { sweep.Resume(); };
    }

    SendSweep::Result Send(std::string_view input, const std::optional<LocalNetwork>& network = Slash24)
    {
        return subnetchat::Send(sweep, sendEndpoint, input, network);
    }

    // The hosts that got the given line, in the order they got it.
    std::vector<std::string> HostsGiven(const std::string& line) const
    {
        std::vector<std::string> hosts;
        for (const auto& s : sendEndpoint.sent) {
            if (s.bytes == line)
                hosts.push_back(s.host);
        }
        return hosts;
    }

    std::vector<std::string> EveryPeer() const { return EveryPeerOf(Slash24.address); }
    static std::vector<std::string> EveryPeerOf(std::uint32_t address)
    {
        std::vector<std::string> hosts;
        for (int n = FirstHost; n <= LastHost; ++n)
            hosts.push_back(FormatIPv4(PeerTable(address).Host(n)));
        return hosts;
    }

    PeerTable peers;
    FakeEndpoint sendEndpoint;
    SendSweep sweep{sendEndpoint, peers};
};

TEST_F(SendSweepTest, sendsTheChatLineToEveryHostInAscendingOrder)
{
    const auto result = Send("hello");
    EXPECT_EQ(result.outcome, Outcome::Sent);
    ASSERT_EQ(sendEndpoint.sent.size(), 254u);
    EXPECT_EQ(HostsGiven("hosta : hello"), EveryPeer());
    for (const auto& s : sendEndpoint.sent)
        EXPECT_EQ(s.port, 25);
    EXPECT_EQ(sweep.LinesWaiting(), 0u);
}

TEST_F(SendSweepTest, anEmptyInputStillSendsTheHostName)
{
    EXPECT_EQ(Send("").outcome, Outcome::Sent);
    EXPECT_EQ(HostsGiven("hosta : ").size(), 254u);
}

TEST_F(SendSweepTest, aFullSocketPausesTheSweepWhereItStoodAndLaterLinesQueueBehind)
{
    // The socket takes 100 datagrams, then is full until it says it has room.
    int room = 100;
    sendEndpoint.decide = [&](const std::string&) -> SendResult {
        if (room == 0)
            return {SendStatus::WouldBlock, {}};
        --room;
        return {};
    };

    EXPECT_EQ(Send("first").outcome, Outcome::Queued);
    EXPECT_EQ(Send("second").outcome, Outcome::Queued);
    EXPECT_GT(sweep.LinesWaiting(), 0u);
    EXPECT_EQ(sendEndpoint.sent.size(), 100u);

    for (int rounds = 0; sweep.LinesWaiting() > 0 && rounds < 10; ++rounds) {
        room = 100;
        sendEndpoint.SendReady();
    }
    EXPECT_EQ(sweep.LinesWaiting(), 0u);
    EXPECT_EQ(HostsGiven("hosta : first"), EveryPeer());
    EXPECT_EQ(HostsGiven("hosta : second"), EveryPeer());
    ASSERT_EQ(sendEndpoint.sent.size(), 508u);
    EXPECT_EQ(sendEndpoint.sent[253].bytes, "hosta : first") << "no datagram of the second line before the first ends";
    EXPECT_EQ(sendEndpoint.sent[254].bytes, "hosta : second");
}

TEST_F(SendSweepTest, aSingleHostsFailureIsNoFailureOfTheLine)
{
    sendEndpoint.decide = [](const std::string& host) -> SendResult {
        if (host == "10.77.0.7")
            return {SendStatus::Failed, "Operation not permitted"};
        return {};
    };
    EXPECT_EQ(Send("hi").outcome, Outcome::Sent);
    EXPECT_EQ(sendEndpoint.sent.size(), 253u);
}

TEST_F(SendSweepTest, aLineNoHostCouldTakeFailsWithTheSystemsReason)
{
    sendEndpoint.decide = [](const std::string&) -> SendResult {
        return {SendStatus::Failed, "Network is unreachable"};
    };
    const auto result = Send("hi");
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.reason, "Network is unreachable");
    EXPECT_EQ(sendEndpoint.attempts, 253) << "every other host tried; this one never given a line not sent";
    EXPECT_EQ(sweep.LinesWaiting(), 0u);
}

TEST_F(SendSweepTest, aLineOnlyThisHostCouldTakeIsNoLineSent)
{
    // An interface that is down still lets a host reach its own address.
    sendEndpoint.decide = [](const std::string& host) -> SendResult {
        if (host == "10.77.0.10")
            return {};
        return {SendStatus::Failed, "Network is unreachable"};
    };
    const auto result = Send("hi");
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.reason, "Network is unreachable");
    // Nor does this host get it: the line stays in the box, and sent again once the network
    // is back, it would be listed here twice.
    EXPECT_EQ(HostsGiven("hosta : hi"), std::vector<std::string>{});
}

// The hosts that an ascending sweep tries before 10.77.0.10. When they all fail, the sweep reaches
// this host's place with the line not yet taken by another.
std::set<std::string> BelowOwn()
{
    std::set<std::string> hosts;
    for (int n = 1; n < 10; ++n)
        hosts.insert("10.77.0." + std::to_string(n));
    return hosts;
}

std::set<std::string> WithHost(std::set<std::string> hosts, const std::string& host)
{
    hosts.insert(host);
    return hosts;
}

TEST_F(SendSweepTest, thisHostGetsItsLineRightAfterTheFirstOtherHostTookIt)
{
    struct Case {
        const char* name;
        std::set<std::string> unreachable; // hosts whose send fails
        std::set<std::string> fullAt;      // the socket is full once, here
        std::vector<std::string> firstGiven;
    };
    const std::vector<Case> cases{
        {"in its place when an earlier host took it", {}, {}, {"10.77.0.9", "10.77.0.10", "10.77.0.11"}},
        {"after the first other host that took it", BelowOwn(), {}, {"10.77.0.11", "10.77.0.10", "10.77.0.12"}},
        {"after it, when the socket was full there", WithHost(BelowOwn(), "10.77.0.11"), {"10.77.0.12"},
         {"10.77.0.12", "10.77.0.10", "10.77.0.13"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEndpoint endpoint;
        SendSweep own{endpoint, peers};
        endpoint.SendReady = [&own] { own.Resume(); };
        std::set<std::string> full = c.fullAt;
        endpoint.decide = [&](const std::string& host) -> SendResult {
            if (full.erase(host))
                return {SendStatus::WouldBlock, {}};
            if (c.unreachable.count(host))
                return {SendStatus::Failed, "No route to host"};
            return {};
        };
        const auto outcome = subnetchat::Send(own, endpoint, "hi").outcome;
        for (int rounds = 0; own.LinesWaiting() > 0 && rounds < 3; ++rounds)
            endpoint.SendReady();
        EXPECT_EQ(outcome, c.fullAt.empty() ? Outcome::Sent : Outcome::Queued);
        EXPECT_EQ(own.LinesWaiting(), 0u);
        std::vector<std::string> given;
        for (const auto& s : endpoint.sent)
            given.push_back(s.host);
        ASSERT_EQ(given.size(), 254 - c.unreachable.size());
        EXPECT_EQ(std::count(given.begin(), given.end(), "10.77.0.10"), 1);
        const auto at = std::find(given.begin(), given.end(), c.firstGiven.front());
        ASSERT_LE(at + 3, given.end());
        EXPECT_EQ(std::vector<std::string>(at, at + 3), c.firstGiven);
    }
}

TEST_F(SendSweepTest, aQueuedLineThatNoHostTakesIsReportedWithItsText)
{
    bool full = true;
    sendEndpoint.decide = [&](const std::string&) -> SendResult {
        if (full)
            return {SendStatus::WouldBlock, {}};
        return {SendStatus::Failed, "Network is down"};
    };
    std::vector<std::pair<std::string, std::string>> failed;
    sweep.LineFailed = [&](const std::string& input, const std::string& reason) { failed.emplace_back(input, reason); };

    EXPECT_EQ(Send("keep me").outcome, Outcome::Queued);
    full = false;
    sendEndpoint.SendReady();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].first, "keep me");
    EXPECT_EQ(failed[0].second, "Network is down");
}

struct PrefixCase {
    const char* name;
    const char* address;
    int prefixLength;
    const char* first; // the first and last host given the line
    const char* last;
    std::size_t hosts;
};

// Joins the fixture, with its endpoint and sweep, to a parameter; TestWithParam would bring a
// second ::testing::Test base.
class SweepPrefixTest : public SendSweepTest, public ::testing::WithParamInterface<PrefixCase> {};

TEST_P(SweepPrefixTest, sendsOnlyToTheHostsOfTheNetworksPrefixAndCallsThatSent)
{
    const PrefixCase& c = GetParam();
    const LocalNetwork network{"eth0", 2, *ParseIPv4(c.address), c.prefixLength};
    peers.BuildFor(network.address);
    EXPECT_EQ(Send("hi", network).outcome, Outcome::Sent) << "a host skipped is no failure";
    const auto given = HostsGiven("hosta : hi");
    ASSERT_EQ(given.size(), c.hosts);
    EXPECT_EQ(given.front(), c.first);
    EXPECT_EQ(given.back(), c.last);
}

INSTANTIATE_TEST_SUITE_P(Prefixes, SweepPrefixTest,
    ::testing::Values(
        PrefixCase{"slash24", "10.77.0.10", 24, "10.77.0.1", "10.77.0.254", 254},
        PrefixCase{"slash16", "172.17.3.1", 16, "172.17.3.1", "172.17.3.254", 254},
        PrefixCase{"lowerSlash25", "10.77.6.10", 25, "10.77.6.1", "10.77.6.126", 126},
        PrefixCase{"upperSlash25", "10.77.6.200", 25, "10.77.6.129", "10.77.6.254", 126},
        PrefixCase{"slash26", "10.77.6.70", 26, "10.77.6.65", "10.77.6.126", 62},
        PrefixCase{"slash30", "10.77.6.5", 30, "10.77.6.5", "10.77.6.6", 2}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SendSweepTest, withoutANetworkNothingGoesAndNothingWaits)
{
    const auto result = Send("hi", std::nullopt);
    EXPECT_EQ(result.outcome, Outcome::NotConnected);
    EXPECT_EQ(sendEndpoint.attempts, 0);
    EXPECT_EQ(sweep.LinesWaiting(), 0u);
}

struct MoveCase {
    const char* name;
    LocalNetwork moved; // where the computer is when the second line is sent
    std::size_t hostsAfter;
    const char* lastAfter;
};

class WaitingLineTest : public SendSweepTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(WaitingLineTest, keepsTheNetworkAndTheTableItWasSentWith)
{
    const MoveCase& c = GetParam();
    bool full = true;
    sendEndpoint.decide = [&](const std::string&) -> SendResult {
        return full ? SendResult{SendStatus::WouldBlock, {}} : SendResult{};
    };
    EXPECT_EQ(Send("before", Slash24).outcome, Outcome::Queued);
    peers.BuildFor(c.moved.address);
    EXPECT_EQ(Send("after", c.moved).outcome, Outcome::Queued);
    full = false;
    sendEndpoint.SendReady();
    EXPECT_EQ(HostsGiven("hosta : before"), EveryPeerOf(Slash24.address));
    const auto after = HostsGiven("hosta : after");
    ASSERT_EQ(after.size(), c.hostsAfter);
    EXPECT_EQ(after.back(), c.lastAfter);
}

INSTANTIATE_TEST_SUITE_P(Moves, WaitingLineTest,
    ::testing::Values(
        // 10.77.0.10 on a /25: the lower half of the same /24.
        MoveCase{"toANarrowerPrefix", {"eth0", 2, 0x0A4D000Au, 25}, 126, "10.77.0.126"},
        // 192.168.7.3: another /24, for which the table is built anew.
        MoveCase{"toAnotherSlash24", {"eth0", 2, 0xC0A80703u, 24}, 254, "192.168.7.254"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SendSweepTest, refusesALineLongerThanOneDatagramWithoutSendingAnything)
{
    const std::string prefix = "hosta : ";
    const std::string fits(MaxDatagramBytes - prefix.size(), 'x');
    EXPECT_EQ(Send(fits).outcome, Outcome::Sent);
    EXPECT_EQ(sendEndpoint.sent.back().bytes.size(), MaxDatagramBytes);

    sendEndpoint.sent.clear();
    const auto result = Send(fits + "x");
    EXPECT_EQ(result.outcome, Outcome::TooLong);
    EXPECT_EQ(result.lineBytes, MaxDatagramBytes + 1);
    EXPECT_TRUE(sendEndpoint.sent.empty());
}

} // namespace
} // namespace subnetchat
