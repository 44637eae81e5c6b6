#include "window/startup.h"

#include "net/address_text.h"
#include "tests/support/fake_endpoint.h"

#include <gtest/gtest.h>

namespace subnetchat {
namespace {

using testing::FakeEndpoint;
using Kind = StartupError::Kind;

class StartupTest : public ::testing::Test {
protected:
    FakeEndpoint sendEndpoint;
    FakeEndpoint receiveEndpoint;
    PeerTable peers;
};

TEST_F(StartupTest, bindsThenReadsTheAddressThenBuildsThePeers)
{
    sendEndpoint.interfaces = {testing::Lan({"192.168.1.37"})};
    const Startup started = RunStartup(sendEndpoint, receiveEndpoint, peers);
    EXPECT_FALSE(started.error);
    EXPECT_EQ(receiveEndpoint.calls, std::vector<std::string>{"Bind"});
    EXPECT_EQ(receiveEndpoint.boundPort, 25);
    EXPECT_EQ(sendEndpoint.calls, std::vector<std::string>{"Interfaces"});
    ASSERT_TRUE(started.network);
    EXPECT_EQ(started.network->interfaceName, "eth0");
    ASSERT_TRUE(peers.Built());
    EXPECT_EQ(FormatIPv4(peers.Host(FirstHost)), "192.168.1.1");
    EXPECT_EQ(FormatIPv4(peers.Host(LastHost)), "192.168.1.254");
}

TEST_F(StartupTest, withoutANetworkItStartsAndLeavesTheTableToBeBuiltLater)
{
    // Only a tunnel and a cable without carrier: nowhere a chat line could go.
    NetworkInterface unplugged = testing::Lan({"10.77.0.10"});
    unplugged.carrier = false;
    NetworkInterface tunnel = testing::Lan({"10.8.0.2"}, "tun0", 32);
    tunnel.kind = InterfaceKind::PointToPoint;
    sendEndpoint.interfaces = {unplugged, tunnel};
    const Startup started = RunStartup(sendEndpoint, receiveEndpoint, peers);
    EXPECT_FALSE(started.error);
    EXPECT_FALSE(started.network);
    EXPECT_EQ(receiveEndpoint.boundPort, 25) << "the port is held all the same";
    EXPECT_FALSE(peers.Built());
}

struct FailureCase {
    const char* name;
    BindError bindError;
    Kind kind;
    const char* saying;
};

class StartupFailureTest : public StartupTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailureTest, stopsAtTheFailingBindAndSaysWhy)
{
    const FailureCase& c = GetParam();
    receiveEndpoint.bindResult = {c.bindError, "the system's words"};
    const Startup started = RunStartup(sendEndpoint, receiveEndpoint, peers);
    ASSERT_TRUE(started.error);
    EXPECT_EQ(started.error->kind, c.kind);
    EXPECT_TRUE(sendEndpoint.calls.empty()) << "nothing after a failed bind";
    EXPECT_FALSE(peers.Built()) << "no table from a failed start";
    const std::string message = StartupMessage(Language::English, *started.error, "ADVICE");
    EXPECT_NE(message.find(c.saying), std::string::npos) << message;
}

// Each kind of error is known by a different fragment: fixed words for a port in use, the advice
// passed in for a missing permission, and the system's own words for the rest.
INSTANTIATE_TEST_SUITE_P(Failures, StartupFailureTest,
    ::testing::Values(
        FailureCase{"portInUse", BindError::PortInUse, Kind::PortInUse, "already in use"},
        FailureCase{"permission", BindError::PermissionDenied, Kind::PermissionDenied, "ADVICE"},
        FailureCase{"otherBindError", BindError::Other, Kind::BindFailed, "the system's words"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace subnetchat
