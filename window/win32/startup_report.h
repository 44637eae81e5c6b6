#pragma once

#include "window/startup.h"

namespace subnetchat::win32 {

// Tells the user why the program cannot start, in a message box, and returns the
// exit status once it is closed.
int ReportStartupFailure(const StartupError& error);

// For the rare failure that comes before any chat window exists.
int ReportFatal(const char* what);

} // namespace subnetchat::win32
