#pragma once

#include <cstdint>

namespace subnetchat::win32 {

// The message list's budget on this computer: from its memory, and the limit of the job
// object the process runs in, when there is one.
[[nodiscard]] std::uint64_t ListBudgetHere();

} // namespace subnetchat::win32
