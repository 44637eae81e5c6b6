#pragma once

#include "window/startup.h"

#include <ostream>

namespace subnetchat::linux_qt {

// Tells the user why the program cannot start, on the given stream and in an error
// window, and returns the exit status once that window is closed.
int ReportStartupFailure(const StartupError& error, std::ostream& log);

} // namespace subnetchat::linux_qt
