/*
 * Checks how one local address is picked from a list, and how the whole list is turned into text.
 * The pick is the first address that is up on the interface holding the default route; failing
 * that, the first address that is up on any interface; failing that, an empty string.
 */
#include "net/local_addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace subnetchat {
namespace {

struct PreferredCase {
    const char* name;
    std::vector<InterfaceAddress> addresses;
    // Name of the interface with the default route, or empty when there is none.
    const char* routed;
    const char* preferred;
};

class PreferredAddressTest : public ::testing::TestWithParam<PreferredCase> {};

TEST_P(PreferredAddressTest, takesTheRoutedInterfaceElseTheFirstUp)
{
    const PreferredCase& c = GetParam();
    EXPECT_EQ(PreferredAddress(c.addresses, c.routed), c.preferred);
}

const InterfaceAddress DownFirst{"eth0", "10.0.0.5", false};
const InterfaceAddress Up{"eth1", "10.77.0.10", true};
const InterfaceAddress Wireless{"wlan0", "192.168.5.3", true};
const InterfaceAddress WirelessSecond{"wlan0", "192.168.6.3", true};

INSTANTIATE_TEST_SUITE_P(Interfaces, PreferredAddressTest,
    ::testing::Values(
        PreferredCase{"routedAfterAnother", {DownFirst, Up, Wireless}, "wlan0", "192.168.5.3"},
        PreferredCase{"routedWithTwoAddresses", {Up, Wireless, WirelessSecond}, "wlan0", "192.168.5.3"},
        PreferredCase{"routedIsDown", {DownFirst, Up, Wireless}, "eth0", "10.77.0.10"},
        PreferredCase{"noDefaultRoute", {DownFirst, Up, Wireless}, "", "10.77.0.10"},
        PreferredCase{"routeToAnInterfaceWithoutIPv4", {Up, Wireless}, "tun0", "10.77.0.10"},
        PreferredCase{"noneUp", {DownFirst}, "eth0", ""},
        PreferredCase{"noAddressAtAll", {}, "eth0", ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AddressTexts, listsEveryAddressUpOrDownInOrder)
{
    EXPECT_EQ(AddressTexts({Wireless, DownFirst, Up}),
              (std::vector<std::string>{"192.168.5.3", "10.0.0.5", "10.77.0.10"}));
    EXPECT_TRUE(AddressTexts({}).empty());
}

} // namespace
} // namespace subnetchat
