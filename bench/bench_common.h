#pragma once

// What every benchmark program shares: a clock, the resident set, the kernel's UDP
// counters, and the marks that tell callgrind what to count.

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define RUNNING_ON_VALGRIND 0
#endif

#include <time.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

inline std::int64_t NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Kilobytes of the resident set, as the kernel counts them.
inline long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// One field of the "Udp:" lines of /proc/net/snmp, for this network namespace.
inline long UdpCounter(const std::string& name)
{
    std::ifstream snmp("/proc/net/snmp");
    std::string names, values;
    while (std::getline(snmp, names)) {
        if (names.rfind("Udp: ", 0) != 0 || !std::getline(snmp, values))
            continue;
        std::istringstream n(names), v(values);
        std::string field, value;
        while (n >> field && v >> value) {
            if (field == name)
                return std::stol(value);
        }
    }
    return -1;
}

// Callgrind counts only between these marks (run with --collect-atstart=no); outside
// valgrind they cost a few instructions.
struct Counted {
    Counted() { CALLGRIND_TOGGLE_COLLECT; }
    ~Counted() { CALLGRIND_TOGGLE_COLLECT; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

inline bool UnderValgrind()
{
    return RUNNING_ON_VALGRIND != 0;
}

} // namespace bench
