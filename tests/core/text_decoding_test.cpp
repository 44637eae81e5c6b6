/*
 * Table-driven tests for turning datagram bytes into UTF-8 text: well-formed UTF-8 comes back
 * unchanged, and other input is read as Windows-1256, one character for each byte. The same rows
 * run through the copying and the in-place decoder, so the two cannot drift apart. The reader of a
 * single character and the check of a whole string are tested on their own, at the edges of what
 * UTF-8 allows.
 */
#include "net/text_decoding.h"

#include <gtest/gtest.h>

namespace subnetchat {
namespace {

using namespace std::string_literals;

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

class DecodeDatagramTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeDatagramTest, givesTheTextThatWasMeant)
{
    EXPECT_EQ(DecodeDatagram(GetParam().bytes), GetParam().text);
}

TEST_P(DecodeDatagramTest, givesTheSameTextInPlace)
{
    std::string bytes(GetParam().bytes);
    DecodeDatagramInPlace(bytes);
    EXPECT_EQ(bytes, GetParam().text);
}

// Rows with an embedded NUL carry the s suffix, because a std::string made from a plain literal
// ends at the first NUL.
INSTANTIATE_TEST_SUITE_P(Datagrams, DecodeDatagramTest,
    ::testing::Values(
        DecodeCase{"empty", "", ""},
        DecodeCase{"ascii", "HOSTA : hello", "HOSTA : hello"},
        DecodeCase{"utf8Arabic", "hosta : \u0645\u0631\u062d\u0628\u0627", "hosta : \u0645\u0631\u062d\u0628\u0627"},
        DecodeCase{"utf8FourByte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        DecodeCase{"nulAndControlsKept", "a\0b\x01\x1b\x7f"s, "a\0b\x01\x1b\x7f"s},
        // "مرحبا" as an older Windows peer sends it.
        DecodeCase{"windows1256Arabic", "PC : \xE3\xD1\xCD\xC8\xC7", "PC : \u0645\u0631\u062d\u0628\u0627"},
        DecodeCase{"windows1256Punctuation", "\x80\xA1\xBF\xFF", "\u20AC\u060C\u061F\u06D2"},
        DecodeCase{"windows1256WithNul", "\xC7\0\xC8"s, "\u0627\0\u0628"s},
        // Byte sequences that look like UTF-8 but are not: read as Windows-1256, never dropped.
        DecodeCase{"overlongSlash", "\xC0\xAF", "\u06C1\u00AF"},
        DecodeCase{"encodedSurrogate", "\xED\xA0\x80", "\u064A\u00A0\u20AC"},
        DecodeCase{"truncatedSequence", "ok \xD8", "ok \u0637"},
        DecodeCase{"pastUnicode", "\xF4\x90\x80\x80", "\u00F4\u06AF\u20AC\u20AC"},
        DecodeCase{"loneContinuation", "\x80", "\u20AC"}),
    [](const auto& row) { return std::string(row.param.name); });

struct CharacterCase {
    const char* name;
    std::string bytes;
    char32_t code;
    std::size_t size; // 0: no well-formed character
};

class FirstUtf8CharacterTest : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(FirstUtf8CharacterTest, readsOnlyAWellFormedCharacter)
{
    const CharacterCase& c = GetParam();
    const auto read = FirstUtf8Character(c.bytes);
    if (c.size == 0) {
        // The message is only evaluated when the expectation fails, which is when read holds a
        // value to dereference.
        EXPECT_FALSE(read) << std::hex << std::uint32_t(read->code);
    } else {
        // An assertion, not an expectation: it leaves the test before the lines below dereference
        // an empty result.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->code, c.code);
        EXPECT_EQ(read->size, c.size);
    }
}

// The code of the arabic row comes from D9 85 as 0x19 << 6 | 0x05 = 0x645. In badContinuation the
// literal is split because \xD9a would be taken as one hex escape.
INSTANTIATE_TEST_SUITE_P(Characters, FirstUtf8CharacterTest,
    ::testing::Values(
        CharacterCase{"ascii", "ab", U'a', 1},
        CharacterCase{"nul", "\0x"s, 0, 1},
        CharacterCase{"arabic", "\xD9\x85!", 0x645, 2},
        CharacterCase{"lineSeparator", "\xE2\x80\xA8", 0x2028, 3},
        CharacterCase{"lastBeforeSurrogates", "\xED\x9F\xBF", 0xD7FF, 3},
        CharacterCase{"emoji", "\xF0\x9F\x98\x80", 0x1F600, 4},
        CharacterCase{"lastCodePoint", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        CharacterCase{"empty", "", 0, 0},
        CharacterCase{"loneContinuation", "\x80", 0, 0},
        CharacterCase{"overlongTwo", "\xC0\x8A", 0, 0},
        CharacterCase{"overlongThree", "\xE0\x82\x85", 0, 0},
        CharacterCase{"overlongFour", "\xF0\x8F\xBF\xBF", 0, 0},
        CharacterCase{"surrogate", "\xED\xA0\x80", 0, 0},
        CharacterCase{"pastU10FFFF", "\xF4\x90\x80\x80", 0, 0},
        CharacterCase{"fiveByteLead", "\xF8\x88\x80\x80\x80", 0, 0},
        CharacterCase{"cutShort", "\xE2\x80", 0, 0},
        CharacterCase{"badContinuation", "\xD9" "a", 0, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(IsValidUtf8, looksAtEveryByteOfALongLine)
{
    // Tries the bad bytes at each start from 0 to 38, so a check that takes several bytes at a
    // time meets them at each offset of a block. The bound leaves room for the two-byte letter.
    for (std::size_t at = 0; at + 2 <= 40; ++at) {
        std::string line(40, 'a');
        line[at] = '\xFF';
        EXPECT_FALSE(IsValidUtf8(line)) << "a byte that is never UTF-8 at " << at;
        line.replace(at, 2, "\xD9\x85");
        EXPECT_TRUE(IsValidUtf8(line)) << "an Arabic letter at " << at;
        line[at + 1] = 'a';
        EXPECT_FALSE(IsValidUtf8(line)) << "a cut sequence at " << at;
    }
}

TEST(DecodeDatagram, mapsEveryByteToOneCharacter)
{
    std::string all;
    // An int counter, since a byte would wrap before reaching 256. The string ends with FF, which
    // no UTF-8 holds, so all of it is read as Windows-1256.
    for (int b = 1; b < 256; ++b)
        all += char(b);
    const std::string text = DecodeDatagram(all);
    EXPECT_TRUE(IsValidUtf8(text));
    EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << "no replacement marks";
    // Continuation bytes start with the bits 10, so counting the others counts characters: D9 85
    // adds 1 and then 0.
    std::size_t characters = 0;
    for (const char c : text)
        characters += (std::uint8_t(c) & 0xC0) != 0x80;
    EXPECT_EQ(characters, all.size());
}

} // namespace
} // namespace subnetchat
