/*
 * Checks the conversion of the window's rectangles from twips, 1440 to the inch, into pixels at
 * several resolutions. Each row holds the pixels expected at one DPI, and the test converts the
 * same twips constants for every row.
 */
#include "window/form1_layout.h"

#include "tests/support/rect_printer.h"

#include <gtest/gtest.h>

#include <string>

namespace subnetchat {
namespace {

struct LayoutCase {
    const char* name;
    int dpi;
    // Each rectangle is left, top, width and height.
    Form1Layout pixels;
};

class Form1LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Form1LayoutTest, placesEveryRectangleToTheNearestPixel)
{
    const LayoutCase& c = GetParam();
    EXPECT_EQ(ToPixels(Form1Twips.client, c.dpi), c.pixels.client);
    EXPECT_EQ(ToPixels(Form1Twips.text1, c.dpi), c.pixels.text1);
    EXPECT_EQ(ToPixels(Form1Twips.command1, c.dpi), c.pixels.command1);
    EXPECT_EQ(ToPixels(Form1Twips.text2, c.dpi), c.pixels.text2);
}

// At 144 DPI a pixel is 10 twips and at 192 it is 7.5. The client width, 409 pixels at 96 DPI, is
// 6135 twips: 511.25 rounds down to 511 at 120, 613.5 rounds up to 614 at 144, and 192 gives
// exactly 818.
INSTANTIATE_TEST_SUITE_P(Resolutions, Form1LayoutTest,
    ::testing::Values(
        // 15 twips a pixel: every rectangle lands on whole pixels.
        LayoutCase{"at96", 96, {.client = {0, 0, 409, 306}, .text1 = {96, 192, 217, 33},
                                .command1 = {144, 248, 113, 33}, .text2 = {72, 16, 265, 145}}},
        // 12 twips a pixel: 4590 is 382.5 pixels, a half that rounds up.
        LayoutCase{"at120", 120, {.client = {0, 0, 511, 383}, .text1 = {120, 240, 271, 41},
                                  .command1 = {180, 310, 141, 41}, .text2 = {90, 20, 331, 181}}},
        LayoutCase{"at144", 144, {.client = {0, 0, 614, 459}, .text1 = {144, 288, 326, 50},
                                  .command1 = {216, 372, 170, 50}, .text2 = {108, 24, 398, 218}}},
        LayoutCase{"at192", 192, {.client = {0, 0, 818, 612}, .text1 = {192, 384, 434, 66},
                                  .command1 = {288, 496, 226, 66}, .text2 = {144, 32, 530, 290}}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace subnetchat
