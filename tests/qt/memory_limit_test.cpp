// The memory limit read from the control groups, on the files as Linux lays them out
// in the usual set-ups, given by a fake file system.

#include "window/qt/memory_limit.h"

#include <QTest>

#include <map>
#include <optional>
#include <string>

using subnetchat::linux_qt::MemoryLimitBytes;

using Files = std::map<std::string, std::string>;
// QFETCH and addColumn carry values in a QVariant, so both column types must be known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(Files)
Q_DECLARE_METATYPE(std::optional<std::uint64_t>)

namespace {

// In a mountinfo line the fourth field is the group that is mounted and the fifth is where. The
// file system type follows the lone dash, and the last field holds the options, which name the
// controllers for v1.
constexpr const char* V2Mount = "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
constexpr const char* V1Mounts = "36 27 0:32 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
                                 "37 36 0:33 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
                                 "40 36 0:36 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
                                 "46 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n";
// This is 2^63 - 4096, which v1 prints when no limit is set and pages are 4096 bytes.
constexpr const char* Unlimited = "9223372036854771712\n";

} // namespace

class MemoryLimitTest : public QObject {
    Q_OBJECT

private slots:
    void shouldFindTheLowestLimitAboveThisProcess_data();
    void shouldFindTheLowestLimitAboveThisProcess();
};

// Each row holds the whole fake file system and the limit expected from it. An empty optional
// means that no limit was found, which differs from a limit of 0.
void MemoryLimitTest::shouldFindTheLowestLimitAboveThisProcess_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<std::optional<std::uint64_t>>("limit");
    // The process's own group says max, so the value comes from its parent, user.slice.
    QTest::newRow("v2, the limit on a group above") << Files{
        {"/proc/self/mountinfo", V2Mount},
        {"/proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"/sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"},
        {"/sys/fs/cgroup/user.slice/memory.max", "1610612736\n"}} << std::optional<std::uint64_t>(1610612736);
    QTest::newRow("v2, the lower of two") << Files{
        {"/proc/self/mountinfo", V2Mount},
        {"/proc/self/cgroup", "0::/a/b\n"},
        {"/sys/fs/cgroup/a/b/memory.max", "300000000\n"},
        {"/sys/fs/cgroup/a/memory.max", "2000000000\n"}} << std::optional<std::uint64_t>(300000000);
    QTest::newRow("v2, none set") << Files{
        {"/proc/self/mountinfo", V2Mount},
        {"/proc/self/cgroup", "0::/user.slice\n"},
        {"/sys/fs/cgroup/user.slice/memory.max", "max\n"}} << std::optional<std::uint64_t>();
    // The mount shows /docker/abc as its root, so that part is taken off the group's path:
    // /docker/abc/app is found at /sys/fs/cgroup/app. The mounted group itself counts too, but
    // 700000000 is the higher of the two.
    QTest::newRow("v2 in a container, its own group mounted") << Files{
        {"/proc/self/mountinfo", "30 23 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
        {"/proc/self/cgroup", "0::/docker/abc/app\n"},
        {"/sys/fs/cgroup/app/memory.max", "500000000\n"},
        {"/sys/fs/cgroup/memory.max", "700000000\n"}} << std::optional<std::uint64_t>(500000000);
    // The path comes from the memory line, not from the 0:: line, though a v2 mount is there as
    // well. Of the three limits up to the root, the lowest wins.
    QTest::newRow("v1 memory controller beside v2 without it") << Files{
        {"/proc/self/mountinfo", V1Mounts},
        {"/proc/self/cgroup", "4:memory:/process_api/abc\n1:cpu:/\n0::/\n"},
        {"/sys/fs/cgroup/memory/process_api/abc/memory.limit_in_bytes", "1610612736\n"},
        {"/sys/fs/cgroup/memory/process_api/memory.limit_in_bytes", Unlimited},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", Unlimited}} << std::optional<std::uint64_t>(1610612736);
    // The controller has to be found inside a comma-separated list, in a different order in each
    // file. The limit here also has no newline at its end.
    QTest::newRow("v1 with several controllers in one hierarchy") << Files{
        {"/proc/self/mountinfo", "40 36 0:36 / /sys/fs/cgroup/memory,cpu rw - cgroup cgroup rw,cpu,memory\n"},
        {"/proc/self/cgroup", "3:cpu,memory:/job\n"},
        {"/sys/fs/cgroup/memory,cpu/job/memory.limit_in_bytes", "400000000"}} << std::optional<std::uint64_t>(400000000);
    // The huge v1 number is passed on as it is, not turned into an empty result.
    QTest::newRow("v1 unlimited") << Files{
        {"/proc/self/mountinfo", V1Mounts},
        {"/proc/self/cgroup", "4:memory:/\n"},
        {"/sys/fs/cgroup/memory/memory.limit_in_bytes", Unlimited}} << std::optional<std::uint64_t>(9223372036854771712u);
    // /docker/abcd starts with the letters of /docker/abc but is not inside it. Paths must match
    // by whole names, or the 500000000 of another group would be reported.
    QTest::newRow("a group outside the mounted part") << Files{
        {"/proc/self/mountinfo", "30 23 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
        {"/proc/self/cgroup", "0::/docker/abcd\n"},
        {"/sys/fs/cgroup/memory.max", "500000000\n"}} << std::optional<std::uint64_t>();
    QTest::newRow("no /proc") << Files{} << std::optional<std::uint64_t>();
    // The leading 12 must not be taken for a limit; the whole value is refused.
    QTest::newRow("a limit that is no number") << Files{
        {"/proc/self/mountinfo", V2Mount},
        {"/proc/self/cgroup", "0::/x\n"},
        {"/sys/fs/cgroup/x/memory.max", "12abc\n"}} << std::optional<std::uint64_t>();
}

void MemoryLimitTest::shouldFindTheLowestLimitAboveThisProcess()
{
    QFETCH(Files, files);
    QFETCH(std::optional<std::uint64_t>, limit);
    // A path not in the map reads as a file that cannot be opened.
    const auto read = [&](const std::string& path) -> std::optional<std::string> {
        const auto found = files.find(path);
        return found == files.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    QCOMPARE(MemoryLimitBytes(read), limit);
}

QTEST_MAIN(MemoryLimitTest)
#include "memory_limit_test.moc"
