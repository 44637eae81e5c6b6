#pragma once

#include "window/win32/form1.h"

namespace subnetchat::win32 {

// Runs until the window is closed and returns the exit status. Socket events come
// through here too.
int RunMessageLoop(Form1& form);

} // namespace subnetchat::win32
