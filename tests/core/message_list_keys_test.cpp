#include "window/message_list_keys.h"

#include <gtest/gtest.h>

#include <string>

namespace subnetchat {
namespace {

struct KeyCase {
    const char* name;
    ListKey key;
    ListModifiers modifiers;
    ListCommand expected;
};

constexpr ListModifiers None{};
constexpr ListModifiers Ctrl{.control = true};
constexpr ListModifiers Shift{.shift = true};
constexpr ListModifiers CtrlShift{.control = true, .shift = true};
constexpr ListModifiers Alt{.alt = true};

class CommandForKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CommandForKeyTest, eachKeyMeansTheSameOnEveryPlatform)
{
    EXPECT_EQ(CommandForKey(GetParam().key, GetParam().modifiers), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Keys, CommandForKeyTest,
    ::testing::Values(
        KeyCase{"left", ListKey::Left, None, ListCommand::StepLeft},
        KeyCase{"right", ListKey::Right, None, ListCommand::StepRight},
        KeyCase{"shiftRight", ListKey::Right, Shift, ListCommand::StepRight},
        KeyCase{"ctrlLeft", ListKey::Left, Ctrl, ListCommand::PageLeft},
        KeyCase{"ctrlRight", ListKey::Right, Ctrl, ListCommand::PageRight},
        KeyCase{"home", ListKey::Home, None, ListCommand::ToRowStart},
        KeyCase{"end", ListKey::End, None, ListCommand::ToRowEnd},
        KeyCase{"shiftEnd", ListKey::End, Shift, ListCommand::ToRowEnd},
        // The first and the last row, and the selection to them, stay the list's.
        KeyCase{"ctrlHome", ListKey::Home, Ctrl, ListCommand::None},
        KeyCase{"ctrlShiftEnd", ListKey::End, CtrlShift, ListCommand::None},
        KeyCase{"ctrlC", ListKey::C, Ctrl, ListCommand::Copy},
        KeyCase{"ctrlInsert", ListKey::Insert, Ctrl, ListCommand::Copy},
        KeyCase{"shiftInsertPastesElsewhere", ListKey::Insert, Shift, ListCommand::None},
        KeyCase{"cAloneIsTypeAhead", ListKey::C, None, ListCommand::None},
        KeyCase{"ctrlShiftC", ListKey::C, CtrlShift, ListCommand::None},
        KeyCase{"ctrlA", ListKey::A, Ctrl, ListCommand::SelectAll},
        KeyCase{"shiftF10", ListKey::F10, Shift, ListCommand::ContextMenu},
        KeyCase{"f10AloneIsTheMenuBar", ListKey::F10, None, ListCommand::None},
        KeyCase{"menu", ListKey::Menu, None, ListCommand::ContextMenu},
        KeyCase{"altIsTheDesktops", ListKey::Left, Alt, ListCommand::None},
        KeyCase{"other", ListKey::Other, Ctrl, ListCommand::None}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace subnetchat
