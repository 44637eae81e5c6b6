#include "window/startup.h"

#include "tests/support/fake_endpoint.h"

#include <gtest/gtest.h>

namespace subnetchat {
namespace {

using testing::FakeEndpoint;
using Kind = StartupError::Kind;

class StartupTest : public ::testing::Test {
protected:
    FakeEndpoint winsock1;
    FakeEndpoint winsock2;
    PeerTable peers;
};

TEST_F(StartupTest, bindsThenReadsTheAddressThenBuildsThePeers)
{
    winsock1.interfaces = {testing::Lan({"192.168.1.37"})};
    EXPECT_FALSE(RunStartup(winsock1, winsock2, peers));
    EXPECT_EQ(winsock2.calls, std::vector<std::string>{"Bind"});
    EXPECT_EQ(winsock2.boundPort, 25);
    EXPECT_EQ(winsock1.calls, std::vector<std::string>{"Interfaces"});
    EXPECT_EQ(peers[37], "192.168.1.37");
}

struct FailureCase {
    const char* name;
    BindError bindError;
    std::vector<std::string> addresses;
    Kind kind;
    const char* saying;
};

class StartupFailureTest : public StartupTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailureTest, stopsAtTheFailingStepAndSaysWhy)
{
    const FailureCase& c = GetParam();
    winsock2.bindResult = {c.bindError, "the system's words"};
    winsock1.interfaces = {testing::Lan(c.addresses)};
    const auto failure = RunStartup(winsock1, winsock2, peers);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, c.kind);
    if (c.bindError != BindError::None) {
        EXPECT_TRUE(winsock1.calls.empty()) << "nothing after a failed bind";
    }
    EXPECT_TRUE(peers[1].empty()) << "no table from a failed start";
    const std::string message = StartupMessage(Language::English, *failure, "ADVICE");
    EXPECT_NE(message.find(c.saying), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Failures, StartupFailureTest,
    ::testing::Values(
        FailureCase{"portInUse", BindError::PortInUse, {"10.77.0.10"}, Kind::PortInUse, "already in use"},
        FailureCase{"permission", BindError::PermissionDenied, {"10.77.0.10"}, Kind::PermissionDenied, "ADVICE"},
        FailureCase{"otherBindError", BindError::Other, {"10.77.0.10"}, Kind::BindFailed, "the system's words"},
        FailureCase{"noAddress", BindError::None, {}, Kind::NoAddress, "no IPv4 network address"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace subnetchat
