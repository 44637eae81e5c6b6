/*
 * Checks which destinations and sizes a datagram endpoint lets through. Each row sets a remote
 * host and port on a recording endpoint and sends a number of bytes; the base class decides, and
 * only what passes reaches the overridden SendTo. A row that may go must leave exactly one record
 * with the parsed address and port, while a refused row must leave none and say why.
 */
#include "net/endpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace subnetchat {
namespace {

// An endpoint that only records where each datagram that may go would go.
class CheckingEndpoint final : public DatagramEndpoint {
public:
    BindResult Bind(std::uint16_t) override { return {}; }
    std::vector<NetworkInterface> Interfaces() const override { return {}; }
    std::string LocalHostName() const override { return {}; }
    // The rows that may go expect Sent, so the value-initialized result returned here has to count
    // as success.
    SendResult SendTo(const Destination& to, std::string_view) override
    {
        sentTo.push_back(to);
        return {};
    }
    std::optional<Datagram> GetData() override { return std::nullopt; }

    int BufferBytes(SocketBuffer) const override { return 0; }

    using DatagramEndpoint::Destination;

    std::vector<Destination> sentTo;
};

struct DestinationCase {
    // Becomes the end of the test's name, so gtest needs it unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    std::string host;
    // Signed and 32 bits wide, so a row can hold ports that 16 bits would wrap: 65536 would become
    // 0 and -25 would become 65511.
    std::int32_t port;
    std::size_t bytes;
    std::uint32_t address; // when it may go
    const char* refusal;   // otherwise, part of why not
};

class DestinationTest : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(DestinationTest, letsGoOnlyAnAddressAPortAndOneDatagramsBytes)
{
    const DestinationCase& c = GetParam();
    CheckingEndpoint endpoint;
    endpoint.RemoteHost(c.host);
    endpoint.RemotePort(c.port);
    const SendResult result = endpoint.SendData(std::string(c.bytes, 'x'));
    if (c.refusal) {
        EXPECT_EQ(result.status, SendStatus::Failed);
        EXPECT_NE(result.error.find(c.refusal), std::string::npos) << result.error;
        EXPECT_TRUE(endpoint.sentTo.empty()) << "nothing handed to the system";
    } else {
        EXPECT_EQ(result.status, SendStatus::Sent) << result.error;
        ASSERT_EQ(endpoint.sentTo.size(), 1u);
        EXPECT_EQ(endpoint.sentTo[0].address, c.address);
        EXPECT_EQ(endpoint.sentTo[0].port, std::uint16_t(c.port));
    }
}

const char* const NoAddress = "is not an IPv4 address";

// One byte over the limit must be reported as 65508, which fixes the limit at 65507: a 65535-byte
// IPv4 packet less 20 bytes of IP header and 8 of UDP header. A bad port is refused with the same
// text as a bad host.
INSTANTIATE_TEST_SUITE_P(Destinations, DestinationTest,
    ::testing::Values(
        DestinationCase{"peer", "10.77.0.20", 25, 12, 0x0A4D0014u, nullptr},
        DestinationCase{"highestPort", "10.77.0.20", 65535, 12, 0x0A4D0014u, nullptr},
        DestinationCase{"emptyDatagram", "10.77.0.20", 25, 0, 0x0A4D0014u, nullptr},
        DestinationCase{"largestDatagram", "10.77.0.20", 25, MaxDatagramBytes, 0x0A4D0014u, nullptr},
        DestinationCase{"oneByteTooMany", "10.77.0.20", 25, MaxDatagramBytes + 1, 0, "65508 bytes"},
        DestinationCase{"noHost", "", 25, 12, 0, NoAddress},
        DestinationCase{"hostName", "hostb", 25, 12, 0, NoAddress},
        DestinationCase{"leadingZero", "10.77.0.020", 25, 12, 0, NoAddress},
        DestinationCase{"trailingSpace", "10.77.0.20 ", 25, 12, 0, NoAddress},
        DestinationCase{"fieldPast255", "10.77.0.256", 25, 12, 0, NoAddress},
        DestinationCase{"portZero", "10.77.0.20", 0, 12, 0, NoAddress},
        DestinationCase{"portPast65535", "10.77.0.20", 65536, 12, 0, NoAddress},
        DestinationCase{"negativePort", "10.77.0.20", -25, 12, 0, NoAddress}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace subnetchat
