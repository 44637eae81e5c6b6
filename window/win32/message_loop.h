#pragma once

#include "window/win32/chat_window.h"

namespace subnetchat::win32 {

// Runs until the window is closed and returns the exit status. Socket events come
// through here too.
int RunMessageLoop(ChatWindow& form);

} // namespace subnetchat::win32
