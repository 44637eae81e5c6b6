/*
 * Checks the text that CopiedRows builds from rows handed to it one at a time. Each case creates
 * it with a line end, adds its rows in order and compares Text() with the exact bytes expected,
 * which covers both the joining of rows and the replacing of characters.
 */
#include "window/copied_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace subnetchat {
namespace {

using namespace std::string_literals;

struct CopyCase {
    const char* name;
    // Held as std::string so that a row can have a NUL in its middle; the literal with the NUL
    // needs its s suffix for the same reason.
    std::vector<std::string> rows;
    std::string lineEnd;
    std::string expected;
};

class CopiedRowsTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopiedRowsTest, eachRowAsShownOneALine)
{
    CopiedRows copied(GetParam().lineEnd);
    for (const std::string& row : GetParam().rows)
        copied.Add(row);
    EXPECT_EQ(copied.Text(), GetParam().expected);
    EXPECT_EQ(copied.Empty(), GetParam().rows.empty());
}

// The line end goes between rows, so three rows have two. Literals are split, as in "\x8a" "b",
// because the b would otherwise be read as one more hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(Rows, CopiedRowsTest,
    ::testing::Values(
        CopyCase{"none", {}, "\n", ""},
        CopyCase{"oneRowNoLineEndAfterIt", {"hostb : 10.77.0.20"}, "\n", "hostb : 10.77.0.20"},
        CopyCase{"severalRows", {"hostb : one", "hostc : two", "hostb : three"}, "\n",
                 "hostb : one\nhostc : two\nhostb : three"},
        CopyCase{"crLfWhereThePlatformHasIt", {"one", "two"}, "\r\n", "one\r\ntwo"},
        CopyCase{"anEmptyRowStillHasItsLine", {"one", "", "two"}, "\n", "one\n\ntwo"},
        // What the row shows: U+240A for LF, U+2409 for tab, U+2400 for NUL, U+241B for ESC, U+2424 for U+2028.
        CopyCase{"controlCharactersAsTheirMarks", {"a\nb\tc\0d\x1b[2J\xe2\x80\xa8"s}, "\n",
                 "a\xe2\x90\x8a" "b\xe2\x90\x89" "c\xe2\x90\x80" "d\xe2\x90\x9b[2J\xe2\x90\xa4"},
        CopyCase{"aRowAlreadyShownStaysSo", {"a\xe2\x90\x8a" "b"}, "\n", "a\xe2\x90\x8a" "b"},
        // Windows-1256 arrives decoded: the row is Unicode Arabic, and so is the copy.
        CopyCase{"arabic", {"hostb : \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"}, "\n",
                 "hostb : \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"},
        CopyCase{"aByteThatIsNoCharacterAsTheReplacementCharacter", {"a\xff" "b"}, "\n", "a\xef\xbf\xbd" "b"}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace subnetchat
