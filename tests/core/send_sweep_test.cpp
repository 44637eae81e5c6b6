#include "net/send_sweep.h"

#include "tests/support/fake_endpoint.h"

#include <gtest/gtest.h>

namespace subnetchat {
namespace {

using testing::FakeEndpoint;
using Outcome = SendSweep::Outcome;

class SendSweepTest : public ::testing::Test {
protected:
    SendSweepTest() { EXPECT_TRUE(Make_Array("10.77.0.10", peers)); }

    // The hosts that got the given line, in the order they got it.
    std::vector<std::string> HostsGiven(const std::string& line) const
    {
        std::vector<std::string> hosts;
        for (const auto& s : winsock1.sent) {
            if (s.bytes == line)
                hosts.push_back(s.host);
        }
        return hosts;
    }

    std::vector<std::string> EveryPeer() const { return {peers.begin() + FirstHost, peers.end()}; }

    PeerTable peers;
    FakeEndpoint winsock1;
    SendSweep sweep{winsock1, peers};
};

TEST_F(SendSweepTest, sendsTheChatLineToEveryHostInAscendingOrder)
{
    const auto result = sweep.SendToAll("hello");
    EXPECT_EQ(result.outcome, Outcome::Sent);
    ASSERT_EQ(winsock1.sent.size(), 254u);
    EXPECT_EQ(HostsGiven("hosta : hello"), EveryPeer());
    for (const auto& s : winsock1.sent)
        EXPECT_EQ(s.port, 25);
    EXPECT_EQ(winsock1.sent.front().host, "10.77.0.1");
    EXPECT_EQ(winsock1.sent.back().host, "10.77.0.254");
    EXPECT_FALSE(sweep.Busy());
}

TEST_F(SendSweepTest, anEmptyInputStillSendsTheHostName)
{
    EXPECT_EQ(sweep.SendToAll("").outcome, Outcome::Sent);
    EXPECT_EQ(HostsGiven("hosta : ").size(), 254u);
}

TEST_F(SendSweepTest, aFullSocketPausesTheSweepWhereItStoodAndLaterLinesQueueBehind)
{
    // The socket takes 100 datagrams, then is full until it says it has room.
    int room = 100;
    winsock1.decide = [&](const std::string&) -> SendResult {
        if (room == 0)
            return {SendStatus::WouldBlock, {}};
        --room;
        return {};
    };

    EXPECT_EQ(sweep.SendToAll("first").outcome, Outcome::Queued);
    EXPECT_EQ(sweep.SendToAll("second").outcome, Outcome::Queued);
    EXPECT_TRUE(sweep.Busy());
    EXPECT_EQ(winsock1.sent.size(), 100u);

    for (int rounds = 0; sweep.Busy() && rounds < 10; ++rounds) {
        room = 100;
        winsock1.SendReady();
    }
    EXPECT_FALSE(sweep.Busy());
    EXPECT_EQ(HostsGiven("hosta : first"), EveryPeer());
    EXPECT_EQ(HostsGiven("hosta : second"), EveryPeer());
    ASSERT_EQ(winsock1.sent.size(), 508u);
    EXPECT_EQ(winsock1.sent[253].bytes, "hosta : first") << "no datagram of the second line before the first ends";
    EXPECT_EQ(winsock1.sent[254].bytes, "hosta : second");
}

TEST_F(SendSweepTest, aSingleHostsFailureIsNoFailureOfTheLine)
{
    winsock1.decide = [](const std::string& host) -> SendResult {
        if (host == "10.77.0.7")
            return {SendStatus::Failed, "Operation not permitted"};
        return {};
    };
    EXPECT_EQ(sweep.SendToAll("hi").outcome, Outcome::Sent);
    EXPECT_EQ(winsock1.sent.size(), 253u);
}

TEST_F(SendSweepTest, aLineNoHostCouldTakeFailsWithTheSystemsReason)
{
    winsock1.decide = [](const std::string&) -> SendResult {
        return {SendStatus::Failed, "Network is unreachable"};
    };
    const auto result = sweep.SendToAll("hi");
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.reason, "Network is unreachable");
    EXPECT_EQ(winsock1.attempts, 254);
    EXPECT_FALSE(sweep.Busy());
}

TEST_F(SendSweepTest, aLineOnlyThisHostCouldTakeIsNoLineSent)
{
    // An interface that is down still lets a host reach its own address.
    winsock1.decide = [](const std::string& host) -> SendResult {
        if (host == "10.77.0.10")
            return {};
        return {SendStatus::Failed, "Network is unreachable"};
    };
    const auto result = sweep.SendToAll("hi");
    EXPECT_EQ(result.outcome, Outcome::Failed);
    EXPECT_EQ(result.reason, "Network is unreachable");
    EXPECT_EQ(HostsGiven("hosta : hi"), std::vector<std::string>{"10.77.0.10"});
}

TEST_F(SendSweepTest, aQueuedLineThatNoHostTakesIsReportedWithItsText)
{
    bool full = true;
    winsock1.decide = [&](const std::string&) -> SendResult {
        if (full)
            return {SendStatus::WouldBlock, {}};
        return {SendStatus::Failed, "Network is down"};
    };
    std::vector<std::pair<std::string, std::string>> failed;
    sweep.LineFailed = [&](const std::string& input, const std::string& reason) { failed.emplace_back(input, reason); };

    EXPECT_EQ(sweep.SendToAll("keep me").outcome, Outcome::Queued);
    full = false;
    winsock1.SendReady();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].first, "keep me");
    EXPECT_EQ(failed[0].second, "Network is down");
}

TEST_F(SendSweepTest, refusesALineLongerThanOneDatagramWithoutSendingAnything)
{
    const std::string prefix = "hosta : ";
    const std::string fits(MaxDatagramBytes - prefix.size(), 'x');
    EXPECT_EQ(sweep.SendToAll(fits).outcome, Outcome::Sent);
    EXPECT_EQ(winsock1.sent.back().bytes.size(), MaxDatagramBytes);

    winsock1.sent.clear();
    const auto result = sweep.SendToAll(fits + "x");
    EXPECT_EQ(result.outcome, Outcome::TooLong);
    EXPECT_EQ(result.lineBytes, MaxDatagramBytes + 1);
    EXPECT_TRUE(winsock1.sent.empty());
}

} // namespace
} // namespace subnetchat
