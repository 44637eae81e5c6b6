#pragma once

#include <string>

namespace subnetchat::testing {

// Moves this process into network and host-name namespaces of its own, with only
// loopback, so nothing it binds or sends can reach a real network. Ends the process
// with a clear message when that is not possible: such a test never passes quietly.
void EnterPrivateNetworkOrExit();

// Runs a shell command in the private network (as `ip ...` set-ups); true on success.
[[nodiscard]] bool Shell(const std::string& command);

} // namespace subnetchat::testing
