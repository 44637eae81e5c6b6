#include "peers/peer_table.h"

namespace subnetchat {

namespace {

std::string_view TrimSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::string> SubnetPrefix(std::string_view address)
{
    std::string prefix;
    std::size_t p = 0;
    for (int field = 0; field < 3; ++field) {
        while (p < address.size() && address[p] != '.')
            prefix += address[p++];
        if (p == address.size())
            return std::nullopt; // the text ran out before its third dot
        prefix += '.';
        ++p;
    }
    return std::string(TrimSpaces(prefix));
}

bool FillPeerTable(const std::string& address, PeerTable& table)
{
    const auto prefix = SubnetPrefix(address);
    if (!prefix)
        return false;
    for (int n = FirstHost; n <= LastHost; ++n)
        table[n] = *prefix + std::to_string(n);
    return true;
}

} // namespace subnetchat
