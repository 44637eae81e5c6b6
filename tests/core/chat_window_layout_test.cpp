/*
 * Checks how the chat window's rectangles, stored in twips, come out in pixels at four screen
 * resolutions. The parameterized test converts the same ChatWindowTwips layout with ToPixels for
 * each case and compares it with the pixel values in the table. A twip is 1/1440 inch, so one
 * pixel spans 1440 / dpi twips.
 */
#include "window/chat_window_layout.h"

#include "tests/support/rect_printer.h"

#include <gtest/gtest.h>

#include <string>

namespace subnetchat {
namespace {

struct LayoutCase {
    const char* name;
    int dpi;
    // Uses the same type as ChatWindowTwips, but holds pixels here.
    ChatWindowLayout pixels;
};

class ChatWindowLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ChatWindowLayoutTest, placesEveryRectangleToTheNearestPixel)
{
    const LayoutCase& c = GetParam();
    EXPECT_EQ(ToPixels(ChatWindowTwips.client, c.dpi), c.pixels.client);
    EXPECT_EQ(ToPixels(ChatWindowTwips.inputBox, c.dpi), c.pixels.inputBox);
    EXPECT_EQ(ToPixels(ChatWindowTwips.sendButton, c.dpi), c.pixels.sendButton);
    EXPECT_EQ(ToPixels(ChatWindowTwips.messageList, c.dpi), c.pixels.messageList);
}

// At 144 dpi a pixel is 10 twips: the client width, 409 * 15 = 6135 twips, gives 613.5 and so 614.
// At 192 dpi it is 7.5 twips, and the same width gives exactly 818.
INSTANTIATE_TEST_SUITE_P(Resolutions, ChatWindowLayoutTest,
    ::testing::Values(
        // 15 twips a pixel: every rectangle lands on whole pixels.
        LayoutCase{"at96", 96, {.client = {0, 0, 409, 306}, .inputBox = {96, 192, 217, 33},
                                .sendButton = {144, 248, 113, 33}, .messageList = {72, 16, 265, 145}}},
        // 12 twips a pixel: 4590 is 382.5 pixels, a half that rounds up.
        LayoutCase{"at120", 120, {.client = {0, 0, 511, 383}, .inputBox = {120, 240, 271, 41},
                                  .sendButton = {180, 310, 141, 41}, .messageList = {90, 20, 331, 181}}},
        LayoutCase{"at144", 144, {.client = {0, 0, 614, 459}, .inputBox = {144, 288, 326, 50},
                                  .sendButton = {216, 372, 170, 50}, .messageList = {108, 24, 398, 218}}},
        LayoutCase{"at192", 192, {.client = {0, 0, 818, 612}, .inputBox = {192, 384, 434, 66},
                                  .sendButton = {288, 496, 226, 66}, .messageList = {144, 32, 530, 290}}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace subnetchat
