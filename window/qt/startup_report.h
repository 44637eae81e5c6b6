#pragma once

#include "net/linux/capabilities.h"
#include "window/language.h"
#include "window/startup.h"

#include <ostream>

namespace subnetchat::linux_qt {

// Tells the user why the program cannot start, on the given stream and in an error
// window, and returns the exit status once that window is closed.
int ReportStartupFailure(const StartupError& error, std::ostream& log);

// Why the program cannot start when it could not give up its capabilities.
[[nodiscard]] std::string CapabilityMessage(Language language, const CapabilityProblem& problem);

} // namespace subnetchat::linux_qt
