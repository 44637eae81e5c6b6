#pragma once

#include <cstdint>
#include <optional>

namespace subnetchat {

// The most the message list's rows may hold.
inline constexpr std::uint64_t MaxListBudgetBytes = std::uint64_t(512) << 20;

// A quarter of the memory the program may use: the computer's, or the limit set for
// the program when that is lower; never more than MaxListBudgetBytes, and the most when
// neither is known.
[[nodiscard]] std::uint64_t ListBudgetBytes(std::optional<std::uint64_t> physicalBytes,
                                            std::optional<std::uint64_t> limitBytes);

} // namespace subnetchat
