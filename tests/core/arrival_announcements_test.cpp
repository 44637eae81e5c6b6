#include "window/arrival_announcements.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace subnetchat {
namespace {

using Clock = ArrivalAnnouncements::Clock;
using std::chrono::milliseconds;

// One step: a line listed, or the front-end's timer asking what is due, at so many
// milliseconds; what must be said then; and when the next is due after it, if anything waits.
struct Step {
    int atMs;
    std::optional<std::string> listed; // nothing: the timer
    std::optional<std::string> said;
    std::optional<int> nextDueMs;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

std::string Name(const ::testing::TestParamInfo<Case>& row)
{
    return row.param.name;
}

class ArrivalAnnouncementsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ArrivalAnnouncementsTest, saysAtMostOneThingAGap)
{
    const Clock::time_point start{milliseconds(1'000'000)};
    ArrivalAnnouncements announcements;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(step.atMs);
        const Clock::time_point now = start + milliseconds(step.atMs);
        const std::optional<std::string> said =
            step.listed ? announcements.Listed(*step.listed, now) : announcements.Due(now);
        EXPECT_EQ(said, step.said);
        const std::optional<Clock::time_point> due = announcements.NextDue();
        EXPECT_EQ(due, step.nextDueMs ? std::optional(start + milliseconds(*step.nextDueMs)) : std::nullopt);
    }
}

constexpr int Gap = int(ArrivalAnnouncements::Gap.count());

INSTANTIATE_TEST_SUITE_P(Lines, ArrivalAnnouncementsTest,
    ::testing::Values(
        Case{"aLineAloneIsReadAtOnce", {{0, "b : hi", "b : hi", {}}}},
        Case{"linesAGapApartAreEachRead",
             {{0, "b : one", "b : one", {}}, {Gap, "b : two", "b : two", {}}, {3 * Gap, "b : three", "b : three", {}}}},
        Case{"aSecondLineSoonAfterWaitsAndIsReadItself",
             {{0, "b : one", "b : one", {}}, {100, "b : two", {}, Gap}, {Gap - 1, {}, {}, Gap}, {Gap, {}, "b : two", {}}}},
        Case{"aFloodIsCountedOnceAGap",
             {{0, "b : 1", "b : 1", {}}, {10, "b : 2", {}, Gap}, {20, "b : 3", {}, Gap}, {30, "b : 4", {}, Gap},
              {Gap + 5, {}, "3 new lines", {}},
              // It goes on: the next is counted a gap after that announcement, not after the first.
              {Gap + 10, "b : 5", {}, 2 * Gap + 5}, {Gap + 20, "b : 6", {}, 2 * Gap + 5},
              {2 * Gap + 5, {}, "2 new lines", {}}}},
        Case{"aLineWhileOthersWaitWaitsToo",
             // Even once a gap has passed: it is counted with those before it, in order.
             {{0, "b : 1", "b : 1", {}}, {10, "b : 2", {}, Gap}, {Gap + 50, "b : 3", {}, Gap},
              {Gap + 60, {}, "2 new lines", {}}}},
        Case{"theTimerWithNothingWaitingSaysNothing",
             {{0, {}, {}, {}}, {10, "b : hi", "b : hi", {}}, {Gap + 10, {}, {}, {}}}},
        Case{"anEmptyLineIsReadAsItIs", {{0, "", "", {}}}}),
    Name);

TEST(NewLinesAnnouncement, countsTheLinesInTheUsersLanguage)
{
    EXPECT_EQ(NewLinesAnnouncement(Language::English, 1), "1 new line");
    EXPECT_EQ(NewLinesAnnouncement(Language::English, 2), "2 new lines");
    EXPECT_EQ(NewLinesAnnouncement(Language::English, 1000), "1,000 new lines");
    EXPECT_EQ(NewLinesAnnouncement(Language::Arabic, 2), "رسالتان جديدتان");
    EXPECT_EQ(NewLinesAnnouncement(Language::Arabic, 5), "5 رسائل جديدة");
}

} // namespace
} // namespace subnetchat
