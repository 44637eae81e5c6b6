/*
 * Checks which source addresses count as coming from one of this host's own networks. Each case
 * turns its own addresses into numbers, passes them through OwnNetworks, and asks InNetworks about
 * the source.
 */
#include "net/sender_check.h"

#include "net/address_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace subnetchat {
namespace {

struct SourceCase {
    const char* name;
    const char* source;
    std::vector<std::string> own;
    bool listed;
};

class SenderCheckTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SenderCheckTest, listsOnlyWhatComesFromAnOwnSlash24)
{
    const SourceCase& c = GetParam();
    std::vector<std::uint32_t> own;
    for (const auto& text : c.own)
        own.push_back(*ParseIPv4(text));
    EXPECT_EQ(InNetworks(*ParseIPv4(c.source), OwnNetworks(own)), c.listed);
}

const std::vector<std::string> TwoInterfaces{"10.77.0.10", "192.168.5.3"};

INSTANTIATE_TEST_SUITE_P(Sources, SenderCheckTest,
    ::testing::Values(
        SourceCase{"thisHost", "10.77.0.10", TwoInterfaces, true},
        SourceCase{"samePrefix", "10.77.0.254", TwoInterfaces, true},
        SourceCase{"secondInterface", "192.168.5.1", TwoInterfaces, true},
        SourceCase{"neighbouringSlash24", "10.77.1.10", TwoInterfaces, false},
        SourceCase{"otherNetwork", "10.78.0.10", TwoInterfaces, false},
        SourceCase{"loopback", "127.0.0.1", TwoInterfaces, false},
        SourceCase{"noOwnAddress", "10.77.0.10", {}, false}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace subnetchat
