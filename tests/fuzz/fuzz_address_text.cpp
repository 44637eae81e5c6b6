// Address texts: ParseIPv4 against a plain reading of dotted decimal, FormatIPv4 back,
// and the sender check built on them.
//
// Input layout: lines; the first is the source, the others this host's addresses. The
// first four bytes also make a number for the FormatIPv4 round trip.

#include "net/sender_check.h"
#include "net/address_text.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/reference_rules.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace subnetchat;
using namespace subnetchat::fuzz;

std::string Plain(std::uint32_t a)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t p = 0; p <= input.size(); ++p) {
        if (p == input.size() || input[p] == '\n') {
            lines.push_back(input.substr(start, p - start));
            start = p + 1;
        }
    }

    for (const auto line : lines) {
        const auto parsed = ParseIPv4(line);
        FUZZ_CHECK(parsed == DottedQuad(line));
        if (parsed) {
            FUZZ_CHECK(FormatIPv4(*parsed) == Plain(*parsed));
            FUZZ_CHECK(ParseIPv4(FormatIPv4(*parsed)) == parsed);
        }
    }

    std::uint32_t number = 0;
    for (std::size_t k = 0; k < 4; ++k)
        number = number << 8 | (k < size ? data[k] : 0u);
    FUZZ_CHECK(FormatIPv4(number) == Plain(number));
    FUZZ_CHECK(ParseIPv4(FormatIPv4(number)) == number);

    // The sender check, on the addresses among the lines after the first.
    const std::vector<std::string> own(lines.begin() + 1, lines.end());
    std::vector<std::uint32_t> ownNumbers;
    for (const auto& text : own) {
        if (const auto address = ParseIPv4(text))
            ownNumbers.push_back(*address);
    }
    FUZZ_CHECK(InNetworks(number, OwnNetworks(ownNumbers)) == SameSlash24AsAny(number, own));
    return 0;
}
