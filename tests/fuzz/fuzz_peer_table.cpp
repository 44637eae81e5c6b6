// FillPeerTable's scan over any address text: the whole input is the text.

#include "net/address_text.h"
#include "peers/peer_table.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace subnetchat;

// The prefix read plainly: all up to and with the third dot, less the spaces around it.
std::optional<std::string> ExpectedPrefix(std::string_view text)
{
    std::size_t end = 0;
    for (int dots = 0; dots < 3; ++dots) {
        end = text.find('.', end);
        if (end == std::string_view::npos)
            return std::nullopt;
        ++end;
    }
    std::string_view prefix = text.substr(0, end);
    const std::size_t first = prefix.find_first_not_of(' ');
    prefix.remove_prefix(first == std::string_view::npos ? prefix.size() : first);
    // A prefix ends with its dot, so only the front can hold spaces.
    return std::string(prefix);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto prefix = SubnetPrefix(text);
    FUZZ_CHECK(prefix == ExpectedPrefix(text));

    PeerTable table;
    table.fill("untouched");
    const bool made = FillPeerTable(std::string(text), table);
    FUZZ_CHECK(made == prefix.has_value());
    FUZZ_CHECK(table[0] == "untouched");
    if (!made) {
        for (const auto& slot : table)
            FUZZ_CHECK(slot == "untouched");
        return 0;
    }

    std::size_t dots = 0;
    for (const char c : *prefix)
        dots += c == '.';
    FUZZ_CHECK(dots == 3);
    FUZZ_CHECK(prefix->back() == '.');
    FUZZ_CHECK(prefix->front() != ' ');

    // When the first slot is an address, as start-up demands, every slot is host n of one /24.
    const auto firstHost = ParseIPv4(table[FirstHost]);
    for (int n = FirstHost; n <= LastHost; ++n) {
        FUZZ_CHECK(table[n] == *prefix + std::to_string(n));
        if (firstHost) {
            const auto host = ParseIPv4(table[n]);
            FUZZ_CHECK(host && (*host & 0xFFFFFF00u) == (*firstHost & 0xFFFFFF00u) && (*host & 0xFF) == unsigned(n));
        }
    }
    return 0;
}
