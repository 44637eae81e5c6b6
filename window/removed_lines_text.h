#pragma once

#include "window/language.h"
#include "window/list_lines.h"

#include <cstdint>
#include <string>

namespace subnetchat {

// What a row of the program's own says, in the language: how many lines from which
// address were removed, and why.
[[nodiscard]] std::string RemovedLinesText(Language language, const RemovedLines& removed, std::uint64_t budgetBytes);

} // namespace subnetchat
