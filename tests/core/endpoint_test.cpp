/*
 * Checks which datagram sizes SendData lets through, using a FakeEndpoint that records what would
 * be sent. A size that is refused must fail before any attempt, and one that is accepted must
 * reach the fake with its address, port and length intact.
 */
#include "net/endpoint.h"

#include "tests/support/fake_endpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace subnetchat {
namespace {

using testing::FakeEndpoint;

struct SizeCase {
    const char* name;
    std::size_t bytes;
    // Null means the size is accepted; the test picks its branch by this.
    const char* refusal; // part of why it may not go, when it may not
};

class DatagramSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DatagramSizeTest, letsGoOnlyWhatOneDatagramCarries)
{
    const SizeCase& c = GetParam();
    FakeEndpoint endpoint;
    // The address is read high byte first: 0A, 4D, 00, 14 are 10, 77, 0, 20.
    const SendResult result = endpoint.SendData({0x0A4D0014u, 65535}, std::string(c.bytes, 'x'));
    if (c.refusal) {
        EXPECT_EQ(result.status, SendStatus::Failed);
        EXPECT_NE(result.error.find(c.refusal), std::string::npos) << result.error;
        EXPECT_EQ(endpoint.attempts, 0) << "nothing handed to the system";
    } else {
        EXPECT_EQ(result.status, SendStatus::Sent) << result.error;
        // An ASSERT, because sent[0] below needs an element to exist.
        ASSERT_EQ(endpoint.sent.size(), 1u);
        EXPECT_EQ(endpoint.sent[0].host, "10.77.0.20");
        EXPECT_EQ(endpoint.sent[0].port, 65535);
        EXPECT_EQ(endpoint.sent[0].bytes.size(), c.bytes);
    }
}

// The limit is inclusive. The refusal names the size asked for, 65508, which puts MaxDatagramBytes
// at 65507.
INSTANTIATE_TEST_SUITE_P(Sizes, DatagramSizeTest,
    ::testing::Values(
        SizeCase{"emptyDatagram", 0, nullptr},
        SizeCase{"chatLine", 12, nullptr},
        SizeCase{"largestDatagram", MaxDatagramBytes, nullptr},
        SizeCase{"oneByteTooMany", MaxDatagramBytes + 1, "65508 bytes"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace subnetchat
