#include "peers/peer_table.h"

#include <gtest/gtest.h>

namespace subnetchat {
namespace {

struct PrefixCase {
    const char* name;
    const char* address;
    const char* prefix;
};

class SubnetPrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(SubnetPrefixTest, fillsEverySlotFromThePrefix)
{
    const PrefixCase& c = GetParam();
    PeerTable table;
    ASSERT_TRUE(FillPeerTable(c.address, table));
    EXPECT_EQ(table[0], "") << "slot 0 is no host";
    for (int n = FirstHost; n <= LastHost; ++n)
        EXPECT_EQ(table[n], std::string(c.prefix) + std::to_string(n));
}

INSTANTIATE_TEST_SUITE_P(Addresses, SubnetPrefixTest,
    ::testing::Values(
        PrefixCase{"home", "192.168.1.37", "192.168.1."},
        PrefixCase{"tenNet", "10.0.0.5", "10.0.0."},
        PrefixCase{"mixedFieldWidths", "172.16.5.9", "172.16.5."},
        PrefixCase{"leadingSpaces", "   192.168.1.37", "192.168.1."},
        PrefixCase{"trailingTextIgnored", "10.1.2.3 and more.text", "10.1.2."},
        PrefixCase{"fourthFieldNeverRead", "10.1.2.", "10.1.2."}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SubnetPrefix, refusesATextWithFewerThanThreeDots)
{
    for (const char* address : {"", "10", "10.0", "10.0.0", "..", "10.0.0  "}) {
        SCOPED_TRACE(address);
        PeerTable table;
        table[1] = "untouched";
        EXPECT_FALSE(FillPeerTable(address, table));
        EXPECT_EQ(table[1], "untouched");
    }
}

} // namespace
} // namespace subnetchat
