#include "window/send_problems.h"

#include "net/endpoint.h"

#include <gtest/gtest.h>

#include <string>

namespace subnetchat {
namespace {

struct GroupingCase {
    std::size_t number;
    const char* text;
};

class GroupedDigitsTest : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(GroupedDigitsTest, groupsTheFiguresByThousands)
{
    EXPECT_EQ(GroupedDigits(GetParam().number), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Numbers, GroupedDigitsTest,
    ::testing::Values(GroupingCase{0, "0"}, GroupingCase{999, "999"}, GroupingCase{1000, "1,000"},
                      GroupingCase{65507, "65,507"}, GroupingCase{100000, "100,000"},
                      GroupingCase{1234567, "1,234,567"}));

TEST(SendProblems, sayWhatWentWrongAndWhatToDo)
{
    EXPECT_NE(SendFailedMessage("").find("no peer could be reached"), std::string::npos);
    EXPECT_NE(SendFailedMessage("Network is unreachable").find("not sent: Network is unreachable."), std::string::npos);

    const std::string tooLong = TooLongMessage(MaxDatagramBytes + 1);
    EXPECT_NE(tooLong.find("65,508 bytes"), std::string::npos) << tooLong;
    EXPECT_NE(tooLong.find("at most 65,507"), std::string::npos) << tooLong;

    const std::string lost = LineNotSentMessage("the lost line", "no route");
    EXPECT_EQ(lost.find("the lost line"), lost.find("\n\n") + 2) << "the line quoted on its own" << lost;
    EXPECT_NE(lost.find(SendFailedMessage("no route")), std::string::npos);
}

} // namespace
} // namespace subnetchat
