/*
 * Cuts a test process off from the real network with Linux namespaces and runs shell commands
 * there, ending the process if the set-up fails.
 */
#include "tests/support/private_network.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace subnetchat::testing {

void EnterPrivateNetworkOrExit()
{
    if (unshare(CLONE_NEWNET | CLONE_NEWUTS) != 0) {
        std::cerr << "FAIL: this test needs network namespaces of its own and could not make one ("
                  << std::strerror(errno) << "). Run it as root." << std::endl;
        std::exit(EXIT_FAILURE);
    }
    // Loopback starts down in a new network namespace. The 8 is the length of "testhost", without
    // its terminator.
    if (!Shell("ip link set lo up") || sethostname("testhost", 8) != 0) {
        std::cerr << "FAIL: could not set up the private network" << std::endl;
        std::exit(EXIT_FAILURE);
    }
}

bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace subnetchat::testing
