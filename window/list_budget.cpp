#include "window/list_budget.h"

#include <algorithm>

namespace subnetchat {

std::uint64_t ListBudgetBytes(std::optional<std::uint64_t> physicalBytes, std::optional<std::uint64_t> limitBytes)
{
    std::optional<std::uint64_t> usable = physicalBytes;
    if (limitBytes && (!usable || *limitBytes < *usable))
        usable = limitBytes;
    if (!usable || *usable == 0)
        return MaxListBudgetBytes;
    return std::min(MaxListBudgetBytes, *usable / 4);
}

} // namespace subnetchat
