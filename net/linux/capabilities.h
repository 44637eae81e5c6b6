#pragma once

#include <optional>
#include <string>

namespace subnetchat::linux_qt {

struct CapabilityProblem {
    enum class Kind { Unreadable, OtherThreads, NotGivenUp, StillHeld };
    Kind kind;
    std::string detail; // the system's words, for Unreadable and NotGivenUp
};

// Gives up, for good, every capability this process holds, such as the one the installed
// program carries to bind port 25. A process of root is left as it is: its rights come
// with its user id. Linux changes the calling thread alone, so this refuses while other
// threads run and capabilities are held. Returns why it could not, or nothing.
[[nodiscard]] std::optional<CapabilityProblem> DropCapabilities();

} // namespace subnetchat::linux_qt
