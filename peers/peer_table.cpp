/*
 * Remembers one /24 and reports when an address moves it.
 */
#include "peers/peer_table.h"

namespace subnetchat {

bool PeerTable::BuildFor(std::uint32_t address)
{
    const std::uint32_t slash24 = address & 0xFFFFFF00u;
    if (built_ && slash24 == slash24_)
        return false;
    slash24_ = slash24;
    built_ = true;
    return true;
}

} // namespace subnetchat
