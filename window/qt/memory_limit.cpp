/*
 * Finds how much memory this process may use and passes it, with the machine's physical memory, to
 * ListBudgetBytes. MemoryLimitBytes takes the process's groups from /proc/self/cgroup and the
 * places where the hierarchies are mounted from /proc/self/mountinfo, then reads the limit files
 * from the process's own group upwards and keeps the lowest number. Files are read through the
 * function passed in, and whatever can't be read or parsed counts as no limit.
 */
#include "window/qt/memory_limit.h"

#include "window/list_budget.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace subnetchat::linux_qt {

namespace {

struct Hierarchy {
    std::string root;       // the part of the hierarchy mounted
    std::string mountPoint;
    const char* limitFile;
};

std::vector<std::string> Fields(const std::string& line)
{
    std::istringstream in(line);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// The cgroup v2 mounts, and the v1 mounts of the memory controller.
std::vector<Hierarchy> Mounts(const std::string& mountinfo, bool v2)
{
    std::vector<Hierarchy> mounts;
    std::istringstream lines(mountinfo);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> f = Fields(line);
        // The number of optional fields before the "-" varies, so the type is found from the dash,
        // while root and mount point have fixed places: in "36 25 0:30 / /sys/fs/cgroup rw
        // shared:9 - cgroup2 cgroup2 rw" they are f[3] and f[4].
        const auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || dash == f.end() || std::distance(dash, f.end()) < 3)
            continue;
        const std::string& type = *(dash + 1);
        bool memory = false;
        std::istringstream options(*(dash + 3));
        for (std::string option; std::getline(options, option, ',');)
            memory = memory || option == "memory";
        if (v2 ? type == "cgroup2" : (type == "cgroup" && memory))
            mounts.push_back({f[3], f[4], v2 ? "memory.max" : "memory.limit_in_bytes"});
    }
    return mounts;
}

// This process's group in the v2 hierarchy, or in v1's memory controller's.
std::optional<std::string> Group(const std::string& cgroups, bool v2)
{
    std::istringstream lines(cgroups);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        bool memory = false;
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');)
            memory = memory || name == "memory";
        // A v2 line has number 0 and no controllers, as in "0::/app"; a v1 line names them, as in
        // "4:memory:/app". Both give "/app".
        if (v2 ? (line.compare(0, first, "0") == 0 && controllers.empty()) : memory)
            return line.substr(second + 1);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> Number(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const std::string& t = *text;
    const std::size_t begin = t.find_first_not_of(" \t\n");
    if (begin == std::string::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(t.data() + begin, t.data() + t.size(), value);
    // A number too big for 64 bits is an error here too, and so counts as no limit.
    if (error != std::errc() || (end != t.data() + t.size() && *end != '\n'))
        return std::nullopt; // "max", or not a number
    return value;
}

} // namespace

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Read to the end rather than by size, as files under /proc report a size of 0.
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::uint64_t> PhysicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::nullopt;
    // Widened before multiplying, since the product can exceed a 32-bit long.
    return std::uint64_t(pages) * std::uint64_t(pageSize);
}

std::optional<std::uint64_t> MemoryLimitBytes(const ReadFile& read)
{
    const std::optional<std::string> mountinfo = read("/proc/self/mountinfo");
    const std::optional<std::string> cgroups = read("/proc/self/cgroup");
    if (!mountinfo || !cgroups)
        return std::nullopt;
    std::optional<std::uint64_t> lowest;
    for (const bool v2 : {true, false}) {
        const std::optional<std::string> group = Group(*cgroups, v2);
        if (!group)
            continue;
        for (const Hierarchy& mount : Mounts(*mountinfo, v2)) {
            // The group as seen under this mount, then each group above it there.
            const std::string& root = mount.root == "/" ? std::string() : mount.root;
            // The root must match whole path components: "/a" covers "/a" and "/a/b", but not
            // "/ab".
            if (group->compare(0, root.size(), root) != 0 || (group->size() > root.size() && !root.empty() && (*group)[root.size()] != '/'))
                continue;
            std::string below = group->substr(root.size());
            // A group is also bound by the limits above it. With "/user/app" mounted at
            // /sys/fs/cgroup, this reads the limit in /sys/fs/cgroup/user/app, then in
            // /sys/fs/cgroup/user, then in /sys/fs/cgroup itself.
            while (true) {
                const std::string dir = below.empty() || below == "/" ? mount.mountPoint : mount.mountPoint + below;
                if (const auto limit = Number(read(dir + "/" + mount.limitFile)); limit && (!lowest || *limit < *lowest))
                    lowest = limit;
                if (below.empty() || below == "/")
                    break;
                below.erase(below.rfind('/'));
            }
        }
    }
    return lowest;
}

std::uint64_t ListBudgetHere()
{
    return ListBudgetBytes(PhysicalMemoryBytes(), MemoryLimitBytes());
}

} // namespace subnetchat::linux_qt
