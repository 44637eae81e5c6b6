/*
 * Defines the one table object the header declares; its strings start empty.
 */
#include "peers/module1.h"

namespace subnetchat::Module1 {

PeerTable IP_Array;

} // namespace subnetchat::Module1
