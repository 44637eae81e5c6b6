#include "window/send_problems.h"

#include "net/endpoint.h"
#include "window/texts.h"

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

// The cases sit where a comma first appears or moves: 999 has none, 1000 gets the first, and
// 1234567 needs two.
INSTANTIATE_TEST_SUITE_P(Numbers, GroupedDigitsTest,
    ::testing::Values(GroupingCase{0, "0"}, GroupingCase{999, "999"}, GroupingCase{1000, "1,000"},
                      GroupingCase{65507, "65,507"}, GroupingCase{100000, "100,000"},
                      GroupingCase{1234567, "1,234,567"}));

TEST(SendProblems, sayWhatWentWrongAndWhatToDo)
{
    constexpr auto English = Language::English;
    EXPECT_NE(SendFailedMessage(English, "").find("no peer could be reached"), std::string::npos);
    EXPECT_NE(SendFailedMessage(English, "Network is unreachable").find("not sent: Network is unreachable."),
              std::string::npos);

    // One byte over the limit: 65,508 against 65,507, the largest UDP payload over IPv4 (65,535
    // less 20 bytes of IP header and 8 of UDP header).
    const std::string tooLong = TooLongMessage(English, MaxDatagramBytes + 1);
    EXPECT_NE(tooLong.find("65,508 bytes"), std::string::npos) << tooLong;
    EXPECT_NE(tooLong.find("at most 65,507"), std::string::npos) << tooLong;

    const std::string lost = LineNotSentMessage(English, "the lost line", "no route");
    // The quoted line must begin right after the first blank line, hence the 2 for the two line
    // breaks.
    EXPECT_EQ(lost.find("the lost line"), lost.find("\n\n") + 2) << "the line quoted on its own" << lost;
    EXPECT_NE(lost.find(SendFailedMessage(English, "no route")), std::string::npos);

    // Position 0 means that the message opens with these words. A count of 1 takes the singular "1
    // line was", 1200 the plural with a grouped figure.
    EXPECT_EQ(GaveUpSendingMessage(English, 1, 15).find("The window was closed while 1 line was still being sent; "
                                                        "after 15 seconds"),
              0U);
    EXPECT_NE(GaveUpSendingMessage(English, 1200, 15).find("while 1,200 lines were"), std::string::npos);
}

TEST(SendProblems, inArabicCarryTheSameFiguresAndWords)
{
    constexpr auto Arabic = Language::Arabic;
    const std::string tooLong = TooLongMessage(Arabic, MaxDatagramBytes + 1);
    EXPECT_EQ(tooLong.find("هذه الرسالة أطول من أن تُرسل"), 0U) << tooLong;
    EXPECT_NE(tooLong.find("65,508 بايت"), std::string::npos) << tooLong;
    EXPECT_NE(tooLong.find("65,507 بايت"), std::string::npos) << tooLong;

    // The system's words, and the line the user typed, go in as they came.
    const std::string lost = LineNotSentMessage(Arabic, "سطر {line} ضاع", "Network is unreachable");
    EXPECT_EQ(lost, "لم تُرسل هذه الرسالة:\n\nسطر {line} ضاع\n\n" + SendFailedMessage(Arabic, "Network is unreachable"));
    EXPECT_EQ(SendFailedMessage(Arabic, "").find("لم تُرسل الرسالة: تعذّر الوصول إلى أي حاسوب آخر."), 0U);

    EXPECT_NE(GaveUpSendingMessage(Arabic, 2, 15).find("رسالتان"), std::string::npos);
    EXPECT_NE(GaveUpSendingMessage(Arabic, 7, 15).find("7 رسائل"), std::string::npos);
    EXPECT_NE(GaveUpSendingMessage(Arabic, 1200, 15).find("1,200 رسالة"), std::string::npos);
}

TEST(SendProblems, countTheSecondsInTheFormTheirNumberTakes)
{
    struct Case {
        int seconds;
        const char* english;
        const char* arabic;
    };
    for (const Case c : {Case{1, "after 1 second it", "وبعد ثانية واحدة ينتهي"},
                         Case{2, "after 2 seconds it", "وبعد ثانيتين ينتهي"},
                         Case{5, "after 5 seconds it", "وبعد 5 ثوانٍ ينتهي"},
                         Case{15, "after 15 seconds it", "وبعد 15 ثانية ينتهي"},
                         Case{100, "after 100 seconds it", "وبعد 100 ثانية ينتهي"}}) {
        const std::string english = GaveUpSendingMessage(Language::English, 3, c.seconds);
        const std::string arabic = GaveUpSendingMessage(Language::Arabic, 3, c.seconds);
        EXPECT_NE(english.find(c.english), std::string::npos) << english;
        EXPECT_NE(arabic.find(c.arabic), std::string::npos) << arabic;
        EXPECT_NE(arabic.find("3 رسائل"), std::string::npos) << "the lines keep their own count: " << arabic;
    }
}

} // namespace
} // namespace subnetchat
