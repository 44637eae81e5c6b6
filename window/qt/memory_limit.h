#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace subnetchat::linux_qt {

// A file's text, or nothing when it cannot be read.
using ReadFile = std::function<std::optional<std::string>(const std::string& path)>;

[[nodiscard]] std::optional<std::string> ReadWholeFile(const std::string& path);

// The computer's memory.
[[nodiscard]] std::optional<std::uint64_t> PhysicalMemoryBytes();

// The lowest memory limit set for this process by the control groups it is in and
// those above them (memory.max of cgroup v2, memory.limit_in_bytes of v1), as
// /proc/self/mountinfo and /proc/self/cgroup show them; nothing when none is set.
[[nodiscard]] std::optional<std::uint64_t> MemoryLimitBytes(const ReadFile& read = ReadWholeFile);

// The message list's budget on this computer.
[[nodiscard]] std::uint64_t ListBudgetHere();

} // namespace subnetchat::linux_qt
