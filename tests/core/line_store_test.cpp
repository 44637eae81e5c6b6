/*
 * Checks that LineStore returns lines byte for byte, both after plain appends and after a Rewrite
 * that drops some and empties others. Each case is a function from line number to text, and both
 * tests run over the same cases. The expected text is generated again when needed, so even a
 * million lines need no second copy in the first test. The sizes are chosen around block ends and
 * around the runs set by chunkBytes.
 */
#include "window/line_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace subnetchat {
namespace {

constexpr std::size_t Block = LineStore::BlockBytes;

struct StoreCase {
    const char* name;
    std::size_t lines;
    // Must return the same text whenever it is called with the same n, since the tests call it
    // once to fill the store and again to get the expected line.
    std::function<std::string(std::size_t)> line; // the text of line n
    // Small values, 100 and 64 in the cases below, force many runs from little text.
    std::uint64_t chunkBytes = LineStore::ChunkBytes;
};

class LineStoreTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(LineStoreTest, givesBackEveryLineAsItWasAdded)
{
    const StoreCase& c = GetParam();
    LineStore store(c.chunkBytes);
    for (std::size_t n = 0; n < c.lines; ++n)
        store.Append(c.line(n));
    ASSERT_EQ(store.Count(), c.lines);
    // Starts with text in it, so that a Line() that counted on an empty buffer would give a wrong
    // result.
    std::string joined = "left over from before";
    for (std::size_t n = 0; n < c.lines; ++n) {
        const std::string expected = c.line(n);
        // Compared before the next call, which is handed the same buffer.
        const std::string_view got = store.Line(n, joined);
        if (got != expected) {
            // Stops at the first wrong line and prints sizes instead of text, or one mistake could
            // flood the output with a million failures.
            ADD_FAILURE() << "line " << n << " of " << c.lines << ": " << got.size() << " bytes, not "
                          << expected.size();
            return;
        }
    }
    EXPECT_EQ(store.Line(c.lines, joined), "") << "no line past the last";
}

TEST_P(LineStoreTest, keepsTheRestWholeWhenLinesAreDroppedOrEmptied)
{
    const StoreCase& c = GetParam();
    LineStore store(c.chunkBytes);
    for (std::size_t n = 0; n < c.lines; ++n)
        store.Append(c.line(n));
    // Every third line goes and every fifth left empty; the first stays, so that bytes move.
    std::vector<std::string> expected;
    std::uint64_t bytes = 0;
    // The callback builds the expected rows as it goes, so it relies on being called once for each
    // row, in ascending order. Of rows 0 to 7, rows 0, 3, 5 and 6 are kept, 2 is emptied, and 1, 4
    // and 7 are dropped; row 7 meets both conditions and the drop wins.
    store.Rewrite([&](std::size_t row, std::size_t size) {
        const std::string line = c.line(row);
        EXPECT_EQ(size, line.size()) << "line " << row;
        if (row % 3 == 1)
            return LineStore::Fate::Drop;
        expected.push_back(row % 5 == 2 ? std::string() : line);
        bytes += expected.back().size();
        return row % 5 == 2 ? LineStore::Fate::Empty : LineStore::Fate::Keep;
    });
    ASSERT_EQ(store.Count(), expected.size());
    // Bytes() has to count only the text that is left: dropped and emptied lines add nothing.
    EXPECT_EQ(store.Bytes(), bytes);
    std::string joined;
    for (std::size_t row = 0; row < expected.size(); ++row) {
        if (store.Line(row, joined) != expected[row]) {
            ADD_FAILURE() << "row " << row << " after the rewrite";
            return;
        }
    }
    // Appending must still work after bytes have moved, and the new line takes the index after the
    // last surviving row.
    store.Append("after");
    EXPECT_EQ(store.Line(expected.size(), joined), "after");
}

std::string Filler(std::size_t bytes, char c)
{
    return std::string(bytes, c);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineStoreTest,
    ::testing::Values(
        StoreCase{"emptyLineAlone", 1, [](std::size_t) { return std::string(); }},
        StoreCase{"emptyLinesBetween", 5,
                  [](std::size_t n) { return n % 2 ? std::string() : "line " + std::to_string(n); }},
        StoreCase{"utf8AndNul", 2,
                  [](std::size_t n) { return n ? std::string("a\0b", 3) : std::string("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85"); }},
        // The second line starts 3 bytes before the first block ends.
        StoreCase{"lineAcrossABlockBoundary", 3,
                  [](std::size_t n) { return n == 0 ? Filler(Block - 3, 'a') : n == 1 ? std::string("bcdefgh") : std::string("after"); }},
        StoreCase{"lineEndingOnABlockBoundary", 3,
                  [](std::size_t n) { return n == 0 ? Filler(Block - 4, 'a') : n == 1 ? std::string("bcde") : std::string("next block"); }},
        // The longest line, from the middle of one block into the next.
        StoreCase{"longestLine", 3,
                  [](std::size_t n) { return n == 1 ? Filler(LineStore::MaxLineBytes, 'x') : "short " + std::to_string(n); }},
        // Runs of lines whose offsets start again, many, and a line longer than one.
        StoreCase{"manyRuns", 2000,
                  [](std::size_t n) { return n % 7 == 0 ? std::string() : Filler(n % 97, char('a' + n % 26)); }, 100},
        StoreCase{"lineLongerThanARun", 4,
                  [](std::size_t n) { return n == 2 ? Filler(LineStore::MaxLineBytes, 'y') : "line " + std::to_string(n); }, 64},
        StoreCase{"aMillionLines", 1000000,
                  [](std::size_t n) { return "host" + std::to_string(n % 254 + 1) + " : line " + std::to_string(n); }}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace subnetchat
