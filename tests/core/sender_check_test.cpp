#include "net/sender_check.h"
#include "peers/address_text.h"

#include <gtest/gtest.h>

namespace subnetchat {
namespace {

TEST(ParseIPv4, acceptsOnlyDottedDecimal)
{
    EXPECT_EQ(ParseIPv4("10.77.0.1"), 0x0A4D0001u);
    EXPECT_EQ(ParseIPv4("255.255.255.255"), 0xFFFFFFFFu);
    EXPECT_EQ(ParseIPv4("0.0.0.0"), 0u);
    for (const char* bad : {"", "10.77.0", "10.77.0.1.", "10.77.0.256", "10.77..1", " 10.77.0.1", "10.77.0.1 ",
                            "10.77.0.0001", "a.b.c.d", "10.77.0.-1"})
        EXPECT_FALSE(ParseIPv4(bad)) << bad;
    EXPECT_EQ(FormatIPv4(0x0A4D00FEu), "10.77.0.254");
}

TEST(InOwnNetworks, listsOnlyWhatComesFromAnOwnSlash24)
{
    const std::vector<std::string> own{"10.77.0.10", "192.168.5.3"};
    EXPECT_TRUE(InOwnNetworks("10.77.0.10", own)) << "this host itself";
    EXPECT_TRUE(InOwnNetworks("10.77.0.254", own));
    EXPECT_TRUE(InOwnNetworks("192.168.5.1", own)) << "the second interface's network";
    EXPECT_FALSE(InOwnNetworks("10.77.1.10", own)) << "the neighbouring /24";
    EXPECT_FALSE(InOwnNetworks("10.78.0.10", own));
    EXPECT_FALSE(InOwnNetworks("127.0.0.1", own));
    EXPECT_FALSE(InOwnNetworks("", own));
    EXPECT_FALSE(InOwnNetworks("10.77.0.10", {})) << "no own address, no peer";
}

TEST(InNetworks, answersAsInOwnNetworksOnceTheNetworksAreKnown)
{
    const std::vector<std::string> own{"10.77.0.10", "not an address", "192.168.5.3"};
    const std::vector<std::uint32_t> networks = OwnNetworks(own);
    EXPECT_EQ(networks, (std::vector<std::uint32_t>{0x0A4D00u, 0xC0A805u}));
    for (const char* source : {"10.77.0.10", "10.77.0.254", "192.168.5.1", "10.77.1.10", "10.78.0.10", "127.0.0.1", "",
                               "10.77.0"})
        EXPECT_EQ(InNetworks(source, networks), InOwnNetworks(source, own)) << source;
    EXPECT_FALSE(InNetworks("10.77.0.10", {}));
}

} // namespace
} // namespace subnetchat
