/*
 * Words the row that stands in for removed lines, filling in the address and the budget.
 */
#include "window/removed_lines_text.h"

#include "net/address_text.h"
#include "window/texts.h"

namespace subnetchat {

std::string RemovedLinesText(Language language, const RemovedLines& removed, std::uint64_t budgetBytes)
{
    const std::string address = FormatIPv4(removed.address);
    // Whole units of 1,048,576 bytes, rounded down: 1,572,864 gives "1".
    const std::string megabytes = GroupedDigits(std::size_t(budgetBytes >> 20));
    return SayCount(language, TextId::LinesRemoved, removed.count,
                    {{"address", address}, {"megabytes", megabytes}});
}

} // namespace subnetchat
