#include "window/message_list_keys.h"

namespace subnetchat {

ListCommand CommandForKey(ListKey key, ListModifiers modifiers)
{
    // Alt with these keys is the desktop's or the window manager's.
    if (modifiers.alt)
        return ListCommand::None;
    const bool control = modifiers.control;
    const bool shift = modifiers.shift;
    switch (key) {
    case ListKey::Left:
        return control ? ListCommand::PageLeft : ListCommand::StepLeft;
    case ListKey::Right:
        return control ? ListCommand::PageRight : ListCommand::StepRight;
    case ListKey::Home:
        return control ? ListCommand::None : ListCommand::ToRowStart;
    case ListKey::End:
        return control ? ListCommand::None : ListCommand::ToRowEnd;
    case ListKey::C:
    case ListKey::Insert:
        // Shift+Insert pastes elsewhere: nothing here.
        return control && !shift ? ListCommand::Copy : ListCommand::None;
    case ListKey::A:
        return control && !shift ? ListCommand::SelectAll : ListCommand::None;
    case ListKey::F10:
        return shift && !control ? ListCommand::ContextMenu : ListCommand::None;
    case ListKey::Menu:
        return ListCommand::ContextMenu;
    case ListKey::Other:
        break;
    }
    return ListCommand::None;
}

} // namespace subnetchat
