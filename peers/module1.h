#pragma once

#include "peers/peer_table.h"

namespace subnetchat::Module1 {

// The program's one piece of shared state: filled once at start-up, read by every sweep.
extern PeerTable IP_Array;

} // namespace subnetchat::Module1
