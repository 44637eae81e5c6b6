#include "window/input_line.h"
#include "window/line_breaks.h"
#include "window/shown_line.h"

#include "net/text_decoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace subnetchat {
namespace {

using namespace std::string_literals;

struct Case {
    const char* name;
    std::string given;
    std::string expected;
};

std::string Name(const ::testing::TestParamInfo<Case>& row)
{
    return row.param.name;
}

class OneLineInputTest : public ::testing::TestWithParam<Case> {};

TEST_P(OneLineInputTest, breaksAndTabsBecomeOneSpaceEach)
{
    EXPECT_EQ(OneLineInput(GetParam().given), GetParam().expected);
}

// CR LF counts as one break, so two pairs in a row give two spaces, but LF CR counts as two.
// Literals are split after some hex escapes because a following letter such as b would be read as
// another hex digit.
INSTANTIATE_TEST_SUITE_P(Pastes, OneLineInputTest,
    ::testing::Values(
        Case{"plain", "hello there", "hello there"},
        Case{"lineFeeds", "one\ntwo\n", "one two "},
        Case{"crLfIsOneBreak", "one\r\ntwo\r\n\r\nthree", "one two  three"},
        Case{"lfCrIsTwo", "one\n\rtwo", "one  two"},
        Case{"loneCr", "one\rtwo", "one two"},
        Case{"tabsVerticalTabsFormFeeds", "a\tb\vc\fd", "a b c d"},
        Case{"unicodeBreaks", "a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d", "a b c d"},
        Case{"otherControlsStay", "a\x01" "b\x7F" "c"s + '\0' + "d", "a\x01" "b\x7F" "c"s + '\0' + "d"},
        Case{"arabicAroundABreak", "\xD9\x85\n\xD8\xB1", "\xD9\x85 \xD8\xB1"},
        Case{"nearMissesOfWideBreaks", "\xE2\x80\xA7\xC2\xA0", "\xE2\x80\xA7\xC2\xA0"},
        Case{"cutCharacterKeepsTheBreakAfterIt", "a\xE2\x80\nb", "a\xE2\x80 b"},
        Case{"overlongBreakIsNoBreak", "a\xE0\x82\x85" "b\xC0\x8A", "a\xE0\x82\x85" "b\xC0\x8A"},
        Case{"empty", "", ""}),
    Name);

class ShownLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(ShownLineTest, everyControlCharacterShowsAsAMark)
{
    EXPECT_EQ(ShownLine(GetParam().given), GetParam().expected);
}

// A control character c becomes U+2400 + c, so line feed, 0x0A, ends in byte 0x8A. Delete becomes
// U+2421, and the Unicode breaks share U+2424. CR LF gives two marks here, not one.
INSTANTIATE_TEST_SUITE_P(Items, ShownLineTest,
    ::testing::Values(
        Case{"plain", "hostb : hi", "hostb : hi"},
        Case{"nulKeepsWhatFollows", "hostb : a"s + '\0' + "b", "hostb : a\xE2\x90\x80" "b"},
        Case{"lineFeedAndCrLf", "one\ntwo\r\n", "one\xE2\x90\x8Atwo\xE2\x90\x8D\xE2\x90\x8A"},
        Case{"tabAndEscape", "\t\x1B", "\xE2\x90\x89\xE2\x90\x9B"},
        Case{"lastControl", "\x1F", "\xE2\x90\x9F"},
        Case{"delete", "\x7F", "\xE2\x90\xA1"},
        Case{"unicodeBreaks", "a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9", "a\xE2\x90\xA4" "b\xE2\x90\xA4" "c\xE2\x90\xA4"},
        Case{"spaceAndArabicStay", " \xD9\x85\xD8\xB1", " \xD9\x85\xD8\xB1"},
        Case{"picturesThemselvesStay", "\xE2\x90\x80", "\xE2\x90\x80"},
        Case{"cutCharacterKeepsTheControlAfterIt", "a\xE2\x80\nb\xC2", "a\xE2\x80\xE2\x90\x8A" "b\xC2"},
        Case{"fourByteCharacterStays", "\xF0\x9F\x98\x80\t", "\xF0\x9F\x98\x80\xE2\x90\x89"}),
    Name);

// The Qt box asks IsLineBreakOrTab of each UTF-16 unit before it calls OneLineInput;
// the two must agree on every character, or a paste keeps a break or loses a character.
TEST(LineBreakOrTab, isExactlyWhatOneLineInputMakesASpace)
{
    for (char32_t c = 1; c < 0x10000; ++c) {
        // A space comes back as a space whether or not it was replaced, so it would look like a
        // break. Surrogates are no characters on their own.
        if (c == ' ' || (c >= 0xD800 && c < 0xE000))
            continue;
        std::string utf8;
        AppendUtf8(utf8, char16_t(c));
        const std::string line = OneLineInput(utf8);
        ASSERT_EQ(IsLineBreakOrTab(c), line == " ") << std::hex << std::uint32_t(c);
        // What is not a break or tab must also come through with its bytes unchanged.
        if (!IsLineBreakOrTab(c)) {
            ASSERT_EQ(line, utf8) << std::hex << std::uint32_t(c);
        }
    }
}

} // namespace
} // namespace subnetchat
