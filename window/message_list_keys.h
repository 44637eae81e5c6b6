#pragma once

namespace subnetchat {

// The keys the message list gives a meaning beyond a list's own (rows up and down, and
// the selection), named apart from any platform's codes.
enum class ListKey { Left, Right, Home, End, C, Insert, A, F10, Menu, Other };

struct ListModifiers {
    bool control = false;
    bool shift = false;
    bool alt = false;
};

// What such a key does in the message list, on every platform. Sideways, the rows are
// read as a line is in a text box: Left and Right by a step, Ctrl with them by the
// list's width, Home and End to the rows' start and end, the current row staying.
// Ctrl+Home and Ctrl+End keep the list's own meaning: the first and the last row.
enum class ListCommand {
    None, // the list's own handling
    StepLeft,
    StepRight,
    PageLeft,
    PageRight,
    ToRowStart,
    ToRowEnd,
    Copy,
    SelectAll,
    ContextMenu,
};

[[nodiscard]] ListCommand CommandForKey(ListKey key, ListModifiers modifiers);

} // namespace subnetchat
