/*
 * Runs DropCapabilities in forked children that hold real kernel credentials, then checks what is
 * left by reading /proc/self/status and by trying to bind port 25. A test body returns 0 or the
 * result of Fail, InChild passes that on as the exit status, and the parent compares it with 0.
 * The parent never changes its own credentials, so each child starts from the same ones. Two cases
 * first turn the child into an ordinary user with one capability; the third stays as it was
 * started.
 */
#include "net/linux/capabilities.h"
#include "tests/support/private_network.h"
#include "window/qt/startup_report.h"

#include <QCoreApplication>
#include <QTest>

#include <grp.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

using subnetchat::linux_qt::CapabilityMessage;
using subnetchat::linux_qt::DropCapabilities;

namespace {

constexpr uid_t Nobody = 65534;

// Each case changes its own credentials, so it runs in a child; a message on stderr
// and a non-zero status say what went wrong there.
int InChild(const std::function<int()>& body)
{
    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    // The child leaves by _exit, so it never returns into the test runner and runs none of the
    // parent's exit handlers.
    if (child == 0)
        _exit(body());
    int status = 0;
    // A child killed by a signal has no exit status; -1 makes the caller's comparison with 0 fail,
    // as a failed fork or wait does.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int Fail(const char* why)
{
    // stderr is unbuffered, so the message gets out although _exit flushes nothing.
    std::fprintf(stderr, "child: %s\n", why);
    return 1;
}

// What an ordinary user running the installed program holds, and more: the capability
// in every set, the ambient one included.
bool BecomeNobodyAbleToBindLowPorts()
{
    // The order matters: without PR_SET_KEEPCAPS the change of user would clear the permitted set,
    // and groups and group id can no longer be changed once the user id is gone.
    if (prctl(PR_SET_KEEPCAPS, 1) != 0 || setgroups(0, nullptr) != 0 || setresgid(Nobody, Nobody, Nobody) != 0
        || setresuid(Nobody, Nobody, Nobody) != 0)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3] = {};
    // Bit 10, so 0x400 in the first of the two 32-bit words. The zeros elsewhere give up whatever
    // else was kept across the change of user.
    sets[0].effective = sets[0].permitted = sets[0].inheritable = 1u << CAP_NET_BIND_SERVICE;
    // The kernel raises an ambient capability only if it is already permitted and inheritable, so
    // capset has to come first.
    return syscall(SYS_capset, &header, sets) == 0
        && prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_BIND_SERVICE, 0, 0) == 0;
}

// The sets as the kernel reports them, e.g. "CapEff" -> "0000000000000400".
std::string Status(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key + ":") {
            status >> word;
            return word;
        }
    }
    // A missing key gives an empty text, which HoldsNone does not take for an empty set.
    return {};
}

bool HoldsNone()
{
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
        if (Status(set) != "0000000000000000")
            return false;
    }
    return true;
}

bool MayBindPort25()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(25);
    // The socket is closed again below, so a second probe in the same child is not refused because
    // of the first.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    ::close(fd);
    return bound;
}

} // namespace

class CapabilitiesTest : public QObject {
    Q_OBJECT

private slots:
    void shouldLeaveAnOrdinaryUserNoCapabilityAtAll();
    void shouldRefuseWhileAnotherThreadRuns();
    void shouldLeaveRootAsItIs();
};

void CapabilitiesTest::shouldLeaveAnOrdinaryUserNoCapabilityAtAll()
{
    QCOMPARE(InChild([] {
                 // Binding once beforehand shows that the refusal after the drop comes from the
                 // drop and not from the setup.
                 if (!BecomeNobodyAbleToBindLowPorts() || !MayBindPort25())
                     return Fail("could not set up a user able to bind port 25");
                 if (const auto problem = DropCapabilities())
                     return Fail(CapabilityMessage(subnetchat::Language::English, *problem).c_str());
                 if (!HoldsNone())
                     return Fail("capabilities remain");
                 if (MayBindPort25())
                     return Fail("port 25 can still be bound");
                 return 0;
             }),
             0);
}

void CapabilitiesTest::shouldRefuseWhileAnotherThreadRuns()
{
    QCOMPARE(InChild([] {
                 if (!BecomeNobodyAbleToBindLowPorts())
                     return Fail("could not set up a user able to bind port 25");
                 std::promise<void> release;
                 // The thread blocks on the future, so it is sure to exist while DropCapabilities
                 // runs.
                 std::thread other([done = release.get_future()] { done.wait(); });
                 const auto problem = DropCapabilities();
                 // Released and joined before any return, since destroying a joinable std::thread
                 // ends the process.
                 release.set_value();
                 other.join();
                 // That thread would have kept the capability: the caller must not go on.
                 if (!problem)
                     return Fail("dropped in one thread of two");
                 if (CapabilityMessage(subnetchat::Language::English, *problem)
                     != "subnetchat cannot start: capabilities can be given up only before other threads start")
                     return Fail(CapabilityMessage(subnetchat::Language::English, *problem).c_str());
                 // A refusal has to leave the sets alone: the effective one still holds 0x400
                 // here.
                 if (Status("CapEff") == "0000000000000000")
                     return Fail("refused, yet changed the capabilities");
                 return 0;
             }),
             0);
}

void CapabilitiesTest::shouldLeaveRootAsItIs()
{
    QCOMPARE(InChild([] {
                 const std::string before = Status("CapEff");
                 if (const auto problem = DropCapabilities())
                     return Fail(CapabilityMessage(subnetchat::Language::English, *problem).c_str());
                 // The second condition keeps the test from passing in a process that had no
                 // capabilities to lose.
                 return Status("CapEff") == before && before != "0000000000000000" ? 0 : Fail("root's set changed");
             }),
             0);
}

int main(int argc, char* argv[])
{
    subnetchat::testing::EnterPrivateNetworkOrExit();
    QCoreApplication app(argc, argv);
    CapabilitiesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "capabilities_test.moc"
