#include "peers/peer_table.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace subnetchat {
namespace {

struct TableCase {
    const char* name;
    std::uint32_t address;
    std::uint32_t slash24;
};

class PeerTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(PeerTableTest, holdsHostsOneTo254OfTheAddressesSlash24)
{
    const TableCase& c = GetParam();
    const PeerTable table(c.address);
    ASSERT_TRUE(table.Built());
    for (int n = FirstHost; n <= LastHost; ++n)
        EXPECT_EQ(table.Host(n), c.slash24 + std::uint32_t(n)) << n;
}

INSTANTIATE_TEST_SUITE_P(Addresses, PeerTableTest,
    ::testing::Values(
        TableCase{"home", 0xC0A80125u, 0xC0A80100u},       // 192.168.1.37
        TableCase{"firstHost", 0x0A000001u, 0x0A000000u},  // 10.0.0.1
        TableCase{"lastHost", 0xAC1005FEu, 0xAC100500u},   // 172.16.5.254
        TableCase{"broadcast", 0x0A4D00FFu, 0x0A4D0000u}), // 10.77.0.255
    [](const auto& row) { return std::string(row.param.name); });

TEST(PeerTable, isBuiltAnewOnlyForAnotherSlash24)
{
    PeerTable table;
    EXPECT_FALSE(table.Built());
    EXPECT_TRUE(table.BuildFor(0x0A4D010Au)) << "built for none before";     // 10.77.1.10
    EXPECT_FALSE(table.BuildFor(0x0A4D0163u)) << "the same /24"; // 10.77.1.99
    EXPECT_EQ(table.Host(LastHost), 0x0A4D01FEu);
    EXPECT_TRUE(table.BuildFor(0xC0A80703u)); // 192.168.7.3
    EXPECT_EQ(table.Host(FirstHost), 0xC0A80701u);
    EXPECT_EQ(table.Host(LastHost), 0xC0A807FEu);
}

} // namespace
} // namespace subnetchat
