#include "net/address_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace subnetchat {
namespace {

struct ParseCase {
    const char* name;
    // A std::string, not a char pointer, because the trailingNul row has a NUL inside its length:
    // nine characters and the NUL make 10.
    std::string text;
    // Nothing when the text must be refused.
    std::optional<std::uint32_t> address;
};

class ParseIPv4Test : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseIPv4Test, readsOnlyFourDecimalFieldsOfAtMost255)
{
    EXPECT_EQ(ParseIPv4(GetParam().text), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(Texts, ParseIPv4Test,
    ::testing::Values(
        ParseCase{"lan", "10.77.0.1", 0x0A4D0001u},
        ParseCase{"lowest", "0.0.0.0", 0u},
        ParseCase{"highest", "255.255.255.255", 0xFFFFFFFFu},
        ParseCase{"threeDigitsWithLeadingZeros", "010.077.000.001", 0x0A4D0001u},
        ParseCase{"empty", "", std::nullopt},
        ParseCase{"threeFields", "10.77.0", std::nullopt},
        ParseCase{"fiveFields", "10.77.0.1.2", std::nullopt},
        ParseCase{"trailingDot", "10.77.0.1.", std::nullopt},
        ParseCase{"emptyField", "10.77..1", std::nullopt},
        ParseCase{"fieldPast255", "10.77.0.256", std::nullopt},
        ParseCase{"fourDigits", "10.77.0.0001", std::nullopt},
        ParseCase{"leadingSpace", " 10.77.0.1", std::nullopt},
        ParseCase{"trailingSpace", "10.77.0.1 ", std::nullopt},
        ParseCase{"trailingNul", std::string("10.77.0.1\0", 10), std::nullopt},
        ParseCase{"sign", "10.77.0.-1", std::nullopt},
        ParseCase{"plus", "+10.77.0.1", std::nullopt},
        ParseCase{"letters", "a.b.c.d", std::nullopt},
        ParseCase{"hexadecimal", "0x0A.77.0.1", std::nullopt},
        ParseCase{"arabicDigits", "\xd9\xa1\xd9\xa0.77.0.1", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

struct FormatCase {
    const char* name;
    std::uint32_t address;
    const char* text;
};

class FormatIPv4Test : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatIPv4Test, writesDottedDecimalThatReadsBack)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatIPv4(c.address), c.text);
    EXPECT_EQ(ParseIPv4(c.text), c.address);
}

INSTANTIATE_TEST_SUITE_P(Addresses, FormatIPv4Test,
    ::testing::Values(
        FormatCase{"lowest", 0u, "0.0.0.0"},
        FormatCase{"highest", 0xFFFFFFFFu, "255.255.255.255"},
        FormatCase{"lan", 0x0A4D00FEu, "10.77.0.254"},
        FormatCase{"threeTwoAndOneDigits", 0x640A0009u, "100.10.0.9"},
        FormatCase{"hundredsWithZeros", 0x64C8FA65u, "100.200.250.101"}),
    [](const auto& row) { return std::string(row.param.name); });

// Only the highest byte decides: the neighbours on both sides, 126 and 128, are out, and so is an
// address with 127 in its last field.
TEST(IsLoopback, takesAllOf127AndNothingBeside)
{
    EXPECT_TRUE(IsLoopback(0x7F000001u));  // 127.0.0.1
    EXPECT_TRUE(IsLoopback(0x7FFFFFFFu));  // 127.255.255.255
    EXPECT_TRUE(IsLoopback(0x7F4D0014u));  // 127.77.0.20
    EXPECT_FALSE(IsLoopback(0x7EFFFFFFu)); // 126.255.255.255
    EXPECT_FALSE(IsLoopback(0x80000000u)); // 128.0.0.0
    EXPECT_FALSE(IsLoopback(0x0A4D007Fu)); // 10.77.0.127
}

} // namespace
} // namespace subnetchat
