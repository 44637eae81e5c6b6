#include "net/linux/capabilities.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace subnetchat::linux_qt {

namespace {

using CapabilitySets = __user_cap_data_struct[_LINUX_CAPABILITY_U32S_3];

// glibc wraps neither call; libcap would add a library for two system calls.
bool Read(CapabilitySets& sets)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, sets) == 0;
}

bool Write(CapabilitySets& sets)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, sets) == 0;
}

bool Empty(const CapabilitySets& sets)
{
    for (const auto& set : sets) {
        if (set.effective != 0 || set.permitted != 0 || set.inheritable != 0)
            return false;
    }
    return true;
}

int ThreadCount()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Threads:") {
            int count = 0;
            status >> count;
            return count;
        }
    }
    return 0; // unknown
}

} // namespace

std::optional<CapabilityProblem> DropCapabilities()
{
    using Kind = CapabilityProblem::Kind;
    if (geteuid() == 0)
        return std::nullopt;
    CapabilitySets sets{};
    if (!Read(sets))
        return CapabilityProblem{Kind::Unreadable, std::strerror(errno)};
    if (Empty(sets))
        return std::nullopt;
    if (ThreadCount() > 1)
        return CapabilityProblem{Kind::OtherThreads, {}};

    // Emptying the permitted set empties the ambient set with it, and without CAP_SETPCAP
    // the bounding set cannot shrink; it only caps what a later exec could be granted.
    CapabilitySets none{};
    if (!Write(none))
        return CapabilityProblem{Kind::NotGivenUp, std::strerror(errno)};
    if (!Read(sets) || !Empty(sets))
        return CapabilityProblem{Kind::StillHeld, {}};
    return std::nullopt;
}

} // namespace subnetchat::linux_qt
