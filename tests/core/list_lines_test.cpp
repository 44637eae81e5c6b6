/*
 * Checks how the list stays within a memory budget and what it tells the user about it. ListLines
 * charges text and a fixed cost per row; once Append reports the budget passed, TrimToBudget
 * removes old lines of the heaviest senders and leaves one notice row per sender that lost any.
 * Feeder drives that cycle and checks the reported changes against the real rows. Separate tables
 * cover how the budget follows from memory, and the last test covers the wording of the notice.
 */
#include "window/list_budget.h"
#include "window/list_lines.h"
#include "window/removed_lines_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace subnetchat {
namespace {

constexpr std::uint32_t HostA = 0x0a4d0115; // 10.77.1.21
constexpr std::uint32_t HostB = 0x0a4d0116; // 10.77.1.22
constexpr std::uint32_t HostC = 0x0a4d0117; // 10.77.1.23
constexpr std::uint64_t MiB = std::uint64_t(1) << 20;

// A row as a view shows it: the line, or what a row of the program's own says.
struct Row {
    std::string line;
    // Set only for a notice row, whose line is then empty; an ordinary line leaves it unset and
    // has a count of 0.
    std::optional<std::uint32_t> removedFrom;
    std::size_t removedCount = 0;
    // Compares all three fields, so Feeder's final comparison also catches a count that changed
    // without being reported.
    bool operator==(const Row&) const = default;
};

std::vector<Row> Rows(const ListLines& lines)
{
    std::vector<Row> rows;
    std::string joined;
    // Line() gets the same buffer on each turn, so its result is copied into a string of its own
    // before the next row is read.
    for (std::size_t row = 0; row < lines.Count(); ++row) {
        if (const auto removed = lines.Removed(row))
            rows.push_back({{}, removed->address, removed->count});
        else
            rows.push_back({std::string(lines.Line(row, joined)), std::nullopt});
    }
    return rows;
}

// Appends, trimming whenever the budget is passed as the list does, and checks that each
// trim tells views exactly how the rows changed.
class Feeder {
public:
    explicit Feeder(std::uint64_t budget)
        : lines(budget)
    {
    }

    void Add(const std::string& text, std::uint32_t sender)
    {
        // True means that the budget is now passed and a trim is due.
        if (!lines.Append(text, sender))
            return;
        // Taken after the append and before the trim, because the removed runs are numbered by the
        // rows as they stand at this moment.
        std::vector<Row> before = Rows(lines);
        const ListLines::Trim trim = lines.TrimToBudget();
        ++trims;
        // A trim goes down to three quarters of the budget, not just below it, so the next one is
        // some way off: with 4 MiB, at most 3 MiB stay.
        EXPECT_LE(lines.Bytes(), lines.BudgetBytes() - lines.BudgetBytes() / 4);
        // The runs removed, from the last, then the rows made and grown, give the rows now.
        for (auto run = trim.removed.rbegin(); run != trim.removed.rend(); ++run) {
            // Both ends of a run are included, hence the + 1 in the erase. Going from the last run
            // to the first keeps the earlier indexes valid.
            ASSERT_LE(run->first, run->second);
            before.erase(before.begin() + std::ptrdiff_t(run->first), before.begin() + std::ptrdiff_t(run->second) + 1);
        }
        const std::vector<Row> after = Rows(lines);
        // The sizes already match here because a new notice takes over the place of a line instead
        // of being inserted. Rows in made and grown are therefore numbered as they are after the
        // removals.
        ASSERT_EQ(before.size(), after.size());
        for (const std::size_t row : trim.made)
            before[row] = after[row];
        for (const std::size_t row : trim.grown) {
            // A grown notice must keep its sender; only its count may differ.
            EXPECT_EQ(before[row].removedFrom, after[row].removedFrom);
            before[row] = after[row];
        }
        EXPECT_EQ(before, after) << "a change that no view was told of";
    }

    ListLines lines;
    int trims = 0;
};

std::string Big(std::size_t n)
{
    std::string line = "hosta : " + std::to_string(n) + " ";
    line.resize(60000, 'x');
    return line;
}

std::string Short(std::size_t n)
{
    return "hostb : line " + std::to_string(n);
}

TEST(ListLines, changeNothingWithinTheBudget)
{
    ListLines lines(1 * MiB);
    for (std::size_t n = 0; n < 1000; ++n)
        EXPECT_FALSE(lines.Append(Short(n), n % 2 ? HostA : HostB));
    ASSERT_EQ(lines.Count(), 1000u);
    std::string joined;
    EXPECT_EQ(lines.Line(999, joined), Short(999));
    EXPECT_FALSE(lines.Removed(0));
    // The total is text bytes plus RowBytes for each row, so even an empty line would use up some
    // budget.
    EXPECT_EQ(lines.Bytes(), [] {
        std::uint64_t bytes = 0;
        for (std::size_t n = 0; n < 1000; ++n)
            bytes += Short(n).size() + ListLines::RowBytes;
        return bytes;
    }());
}

// Host A sends about 180 MB into a 4 MiB list while host B adds a short line on every seventh
// turn. All of B's lines must survive, and A must keep an unbroken tail of its newest.
TEST(ListLines, aFloodLosesItsOwnOldestLinesAndNoOneElses)
{
    Feeder feeder(4 * MiB);
    std::size_t big = 0;
    for (std::size_t n = 0; n < 3000; ++n) {
        feeder.Add(Big(big++), HostA);
        if (n % 7 == 0)
            feeder.Add(Short(n / 7), HostB);
    }
    EXPECT_GT(feeder.trims, 10);
    const std::vector<Row> rows = Rows(feeder.lines);
    std::vector<std::string> fromB;
    std::vector<std::size_t> fromA;
    std::size_t notices = 0;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].removedFrom) {
            ++notices;
            EXPECT_EQ(*rows[row].removedFrom, HostA);
            EXPECT_EQ(row, 0u) << "where A's first line was";
            // Each of A's lines is either still in the list or counted in the notice, so the count
            // is the lines sent less the lines left.
            EXPECT_EQ(rows[row].removedCount, big - [&] {
                std::size_t left = 0;
                for (const Row& r : rows)
                    left += r.line.starts_with("hosta") ? 1 : 0;
                return left;
            }());
        } else if (rows[row].line.starts_with("hostb")) {
            fromB.push_back(rows[row].line);
        } else {
            // Parsing stops at the space after the number, before the padding.
            fromA.push_back(std::stoul(rows[row].line.substr(8)));
        }
    }
    EXPECT_EQ(notices, 1u) << "one row tells of all the removals of one sender";
    // B sends at n = 0, 7, up to 2996, which is 429 lines; adding 6 before dividing rounds up.
    ASSERT_EQ(fromB.size(), (3000u + 6) / 7);
    for (std::size_t n = 0; n < fromB.size(); ++n)
        EXPECT_EQ(fromB[n], Short(n));
    ASSERT_FALSE(fromA.empty());
    // If 50 lines were left of 3000, they would have to be numbers 2950 to 2999.
    for (std::size_t n = 0; n < fromA.size(); ++n)
        EXPECT_EQ(fromA[n], big - fromA.size() + n) << "A's newest lines stay, in order";
}

struct ShareCase {
    const char* name;
    int a, b, c;              // rows of each sender, in turns, to a thousand rows
    std::size_t lostA, lostB; // lines removed from each at the first trim; C never loses any
};

class ListLinesShares : public ::testing::TestWithParam<ShareCase> {};

TEST_P(ListLinesShares, theHeaviestLoseFirstAndTheLightNothing)
{
    const ShareCase& c = GetParam();
    // Rows of 1000 bytes each; the budget is passed by the 1001st, and trimming leaves three
    // quarters of it, less room for the rows of the program's own.
    Feeder feeder(1000 * 1000);
    // With RowBytes added, a row costs exactly 1000 bytes.
    const std::string line(1000 - ListLines::RowBytes, 'x');
    // Shares of 6, 3 and 1 give 100 turns, so 600, 300 and 100 rows. The shares must add up to a
    // divisor of 1000 for the list to be exactly full afterwards.
    for (int n = 0; n < 1000 / (c.a + c.b + c.c); ++n) {
        for (int i = 0; i < c.a; ++i)
            feeder.Add(line, HostA);
        for (int i = 0; i < c.b; ++i)
            feeder.Add(line, HostB);
        for (int i = 0; i < c.c; ++i)
            feeder.Add(line, HostC);
    }
    // A list exactly at its budget is not trimmed; only the next row passes it.
    EXPECT_EQ(feeder.trims, 0);
    feeder.Add(line, HostC);
    EXPECT_EQ(feeder.trims, 1);
    std::size_t lostA = 0, lostB = 0, rowsOfOwn = 0;
    for (const Row& row : Rows(feeder.lines)) {
        if (!row.removedFrom)
            continue;
        ++rowsOfOwn;
        // Stops the test here, because the assignment below counts any sender other than A as B.
        ASSERT_NE(*row.removedFrom, HostC);
        (*row.removedFrom == HostA ? lostA : lostB) = row.removedCount;
    }
    EXPECT_EQ(lostA, c.lostA);
    EXPECT_EQ(lostB, c.lostB);
    EXPECT_EQ(rowsOfOwn, (c.lostA ? 1u : 0u) + (c.lostB ? 1u : 0u));
}

// With 6, 3 and 1, A falls from 600 rows to 348, still above B's 300, so B loses nothing. With 9,
// 9 and 2, C's 101 rows leave 649 KB of the 750 for A and B; less the notices that is 324 rows
// each, down from 450.
INSTANTIATE_TEST_SUITE_P(Senders, ListLinesShares,
    ::testing::Values(
        // Down to the level where what is left fits: 349 KB less room for three rows of the program's own.
        ShareCase{"oneHeaviest", 6, 3, 1, 252, 0},
        ShareCase{"twoAlike", 9, 9, 2, 126, 126}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ListLines, aRowOfTheProgramsOwnCountsOnAndIsNeverRemoved)
{
    Feeder feeder(2 * MiB);
    for (std::size_t n = 0; n < 500; ++n)
        feeder.Add(Big(n), HostA);
    // Several trims are needed, so that the notice made by the first has to grow in the later
    // ones.
    ASSERT_GE(feeder.trims, 3);
    const std::vector<Row> rows = Rows(feeder.lines);
    ASSERT_TRUE(rows.front().removedFrom);
    // The notice is itself one of the rows but not one of the 500 lines, hence the - 1.
    EXPECT_EQ(rows.front().removedCount, 500u - (rows.size() - 1));
    for (std::size_t row = 1; row < rows.size(); ++row)
        EXPECT_FALSE(rows[row].removedFrom);
}

// The budget is the smaller of the known amounts divided by four, then capped: 16384 and 1536 MiB
// give 1536 / 4 = 384 MiB. An amount that is absent or zero is ignored, and with none known the
// cap itself is used.
struct BudgetCase {
    const char* name;
    std::optional<std::uint64_t> physical;
    std::optional<std::uint64_t> limit;
    std::uint64_t budget;
};

class ListBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(ListBudget, isAQuarterOfTheUsableMemoryAtMost512MB)
{
    const BudgetCase& c = GetParam();
    EXPECT_EQ(ListBudgetBytes(c.physical, c.limit), c.budget);
}

INSTANTIATE_TEST_SUITE_P(Memory, ListBudget,
    ::testing::Values(
        BudgetCase{"bigDesktop", 16384 * MiB, std::nullopt, 512 * MiB},
        BudgetCase{"smallDesktop", 1024 * MiB, std::nullopt, 256 * MiB},
        BudgetCase{"limitBelowPhysical", 16384 * MiB, 1536 * MiB, 384 * MiB},
        BudgetCase{"limitAbovePhysical", 1024 * MiB, 65536 * MiB, 256 * MiB},
        BudgetCase{"limitOnly", std::nullopt, 100 * MiB, 25 * MiB},
        BudgetCase{"nothingKnown", std::nullopt, std::nullopt, 512 * MiB},
        BudgetCase{"zeroIsUnknown", 0, std::nullopt, 512 * MiB}),
    [](const auto& param) { return std::string(param.param.name); });

// English has a singular form without "the oldest first", and groups thousands with a comma.
// Arabic has a dual, so two lines are told by the word alone; that text is checked only in parts,
// for the word, the address and the size in MB.
TEST(RemovedLinesText, saysHowManyFromWhereAndWhyInTheLanguage)
{
    EXPECT_EQ(RemovedLinesText(Language::English, {HostA, 1}, 384 * MiB),
              "1 line from 10.77.1.21 was removed here: the list holds at most 384 MB, and that host's lines took "
              "the most room.");
    EXPECT_EQ(RemovedLinesText(Language::English, {HostB, 12345}, 512 * MiB),
              "12,345 lines from 10.77.1.22 were removed here, the oldest first: the list holds at most 512 MB, and "
              "that host's lines took the most room.");
    const std::string two = RemovedLinesText(Language::Arabic, {HostA, 2}, 384 * MiB);
    EXPECT_NE(two.find("رسالتان"), std::string::npos) << two;
    EXPECT_NE(two.find("10.77.1.21"), std::string::npos) << two;
    EXPECT_NE(two.find("384"), std::string::npos) << two;
}

} // namespace
} // namespace subnetchat
