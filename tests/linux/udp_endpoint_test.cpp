/*
 * Tests the Linux UDP endpoint against the real kernel: each test builds interfaces, routes and
 * tunnels with ip commands, then looks at what the endpoint reports, sends and receives. main
 * enters a private network first, and init clears the interfaces before each test, so none starts
 * from another's leftovers. Arrivals, room to send and interface changes are told through
 * callbacks from the event loop, so the tests wait for them with Eventually. Where something must
 * not happen, they wait a fixed time and look again.
 */
#include "net/address_text.h"
#include "net/linux/udp_endpoint.h"
#include "tests/support/eventually.h"
#include "tests/support/private_network.h"

#include <QCoreApplication>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>

using subnetchat::BindError;
using subnetchat::SendStatus;
using subnetchat::linux_qt::UdpEndpoint;
using subnetchat::testing::Eventually;
using subnetchat::testing::Shell;

namespace {

// This host, 10.77.1.10, at the chat port.
constexpr subnetchat::DatagramEndpoint::Destination Here{0x0A4D010Au, 25};

constexpr subnetchat::DatagramEndpoint::Destination OnTheSlash24(std::uint32_t host)
{
    return {0x0A4D0100u | host, 25};
}

// A veth pair whose far end stays in this namespace without an address, so that
// nothing ever answers for the other hosts of the /24.
bool AddInterface(const QString& name, const QString& address)
{
    // The far end gets the same name with a p added, and the tests rely on that: taking b0p down
    // takes the carrier from b0. The address carries its prefix length, as ip expects. The chain
    // stops at the first command that fails.
    const std::string n = name.toStdString();
    return Shell("ip link add " + n + " type veth peer name " + n + "p") && Shell("ip link set " + n + "p up")
        && Shell("ip addr add " + address.toStdString() + " dev " + n) && Shell("ip link set " + n + " up");
}

// A tun device held open, as a VPN client holds its tunnel: its carrier is on while open.
class Tunnel {
public:
    // A constructor has no result to return, so a failure leaves fd_ at -1 and callers ask Open
    // before they go on.
    explicit Tunnel(const char* name)
        : fd_(::open("/dev/net/tun", O_RDWR | O_CLOEXEC))
    {
        ifreq request{};
        // IFF_NO_PI leaves out the four bytes of packet information that would otherwise precede
        // each packet.
        request.ifr_flags = IFF_TUN | IFF_NO_PI;
        // Copies one byte less than the field holds; the request is zeroed, so the name stays
        // terminated even when it is cut.
        std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
        if (fd_ >= 0 && ::ioctl(fd_, TUNSETIFF, &request) != 0) {
            ::close(fd_);
            // Marks the tunnel as not open and keeps the destructor from closing the descriptor a
            // second time.
            fd_ = -1;
        }
    }
    ~Tunnel()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice, and the device would vanish while the other
    // object still counted on it.
    Tunnel(const Tunnel&) = delete;
    Tunnel& operator=(const Tunnel&) = delete;

    [[nodiscard]] bool Open() const { return fd_ >= 0; }

    // How many packets went in since the last call.
    [[nodiscard]] int PacketsIn() const
    {
        // Each read takes one packet out of the queue; its content is not looked at.
        char packet[2048];
        int count = 0;
        // The descriptor is made non-blocking for the loop, so that read fails on an empty queue
        // instead of waiting, and gets its old flags back afterwards.
        const int flags = ::fcntl(fd_, F_GETFL);
        ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
        // The limit ends the loop even when packets keep coming in.
        while (count < 1000 && ::read(fd_, packet, sizeof packet) > 0)
            ++count;
        ::fcntl(fd_, F_SETFL, flags);
        return count;
    }

private:
    int fd_;
};

void RemoveInterfaces()
{
    // Results are ignored, because a test creates only some of these devices. Deleting one end of
    // a veth pair removes the other, so a0p and b0p need no entry. Loopback is rebuilt as well,
    // since one row gives it a second address.
    for (const char* name : {"a0", "b0", "0br", "0brp", "t0"})
        (void)Shell(std::string("ip link del ") + name);
    (void)Shell("ip addr flush dev lo");
    (void)Shell("ip addr add 127.0.0.1/8 dev lo");
}

// What receiver, bound to the chat port, reads once it is told of the datagram a new
// endpoint sends here; nothing when the send fails or no notification comes.
std::optional<subnetchat::Datagram> SentHere(UdpEndpoint& receiver, std::string_view bytes)
{
    int arrivals = 0;
    // Replaces whatever handler the receiver had; it is not put back.
    receiver.DataArrival = [&] { ++arrivals; };
    UdpEndpoint sender;
    // When the send fails, && skips the wait, which could only run out.
    const bool told = sender.SendData(Here, bytes).status == SendStatus::Sent && Eventually([&] { return arrivals > 0; });
    // The handler refers to the local arrivals, so it has to go before this function returns.
    receiver.DataArrival = nullptr;
    return told ? receiver.GetData() : std::nullopt;
}

// The address of the network the endpoint would chat on; empty when there is none.
QString ChosenAddress(const UdpEndpoint& endpoint)
{
    const auto network = endpoint.ChatNetwork();
    return network ? QString::fromStdString(subnetchat::FormatIPv4(network->address)) : QString();
}

int SystemMaximum(const char* file)
{
    std::ifstream in(file);
    // Stays 0 when the file cannot be opened or does not start with a number.
    int value = 0;
    in >> value;
    return value;
}

// Tries to take port 25 with a plain socket, apart from the endpoint. The caller owns the returned
// descriptor and closes it; -1 means the bind was refused.
int BoundRawSocket(bool reuse)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (reuse) {
        // Linux lets UDP sockets share a port only when both sides agree to it, so a refusal in
        // spite of these options shows that the other socket did not offer to share.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(25);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class UdpEndpointTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before each row of a data-driven test too, so each row builds on bare
    // loopback.
    void init() { RemoveInterfaces(); }
    void cleanupTestCase() { RemoveInterfaces(); }

    void shouldReportTheAddressOfTheDefaultRoute_data();
    void shouldReportTheAddressOfTheDefaultRoute();
    void shouldListEveryOwnAddressButLoopback();
    void shouldDescribeEachInterfaceAsTheKernelDoes();
    void shouldHoldThePortAlone();
    void shouldHoldFromBindAheadAndReportIt();
    void shouldRefuseThePortToAnOrdinaryUser();
    void shouldDeliverEachDatagramWholeWithItsSource_data();
    void shouldDeliverEachDatagramWholeWithItsSource();
    void shouldNotifyAgainWhileDatagramsReadAheadWait();
    void shouldAskForTheLargestBuffers();
    void shouldSayWhenAFullSocketHasRoomAgain();
    void shouldFailASendWithTheSystemsReason();
    void shouldSendThroughTheChosenInterfaceWhateverTheRoutes_data();
    void shouldSendThroughTheChosenInterfaceWhateverTheRoutes();
    void shouldTellOfEachChangeFromTheEventLoop();
    void shouldReadTheWholeHostName_data();
    void shouldReadTheWholeHostName();
};

void UdpEndpointTest::shouldReportTheAddressOfTheDefaultRoute_data()
{
    // Each step is one of three kinds: "veth name address" adds a pair, "tun name" opens a tunnel,
    // and anything else is passed as arguments to ip. The steps run in order, and a route needs
    // its interface and address first.
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("expected");
    const QStringList two{QStringLiteral("veth a0 10.77.1.10/24"), QStringLiteral("veth b0 10.77.2.20/24")};
    QTest::newRow("default route on the second interface")
        << (two + QStringList{QStringLiteral("route add default via 10.77.2.1 dev b0")})
        << QStringLiteral("10.77.2.20");
    // A smaller metric is preferred, so 100 on b0 beats 200 on a0, although a0 comes first by
    // name.
    QTest::newRow("lowest metric wins")
        << (two + QStringList{QStringLiteral("route add default via 10.77.1.1 dev a0 metric 200"),
                              QStringLiteral("route add default via 10.77.2.1 dev b0 metric 100")})
        << QStringLiteral("10.77.2.20");
    QTest::newRow("no default route: by name") << two << QStringLiteral("10.77.1.10");
    // Taking down the far end leaves b0 up with its address, but without a carrier, so its default
    // route no longer counts.
    QTest::newRow("the routed interface lost its carrier")
        << (two + QStringList{QStringLiteral("route add default via 10.77.2.1 dev b0"), QStringLiteral("link set b0p down")})
        << QStringLiteral("10.77.1.10");
    QTest::newRow("the routed interface is down")
        << (two + QStringList{QStringLiteral("route add default via 10.77.2.1 dev b0"), QStringLiteral("link set b0 down")})
        << QStringLiteral("10.77.1.10");
    QTest::newRow("the route's preferred source")
        << (two + QStringList{QStringLiteral("addr add 10.77.2.21/24 dev b0"),
                              QStringLiteral("route add default via 10.77.2.1 dev b0 src 10.77.2.21")})
        << QStringLiteral("10.77.2.21");
    QTest::newRow("a secondary address is not the source")
        << (two + QStringList{QStringLiteral("addr add 10.77.2.19/24 dev b0"),
                              QStringLiteral("route add default via 10.77.2.1 dev b0")})
        << QStringLiteral("10.77.2.20");
    QTest::newRow("two networks on one interface: the gateway's, whichever came first")
        << (two + QStringList{QStringLiteral("addr add 10.77.4.40/24 dev b0"),
                              QStringLiteral("route add default via 10.77.4.1 dev b0")})
        << QStringLiteral("10.77.4.40");
    // The name 0br sorts before a0, so name order alone would pick the bridge. The veth 0brp is
    // made its member to give it a carrier.
    QTest::newRow("a bridge for containers comes after the LAN")
        << (two + QStringList{QStringLiteral("link add 0br type bridge"), QStringLiteral("veth 0brp 10.77.9.9/32"),
                              QStringLiteral("link set 0brp master 0br"), QStringLiteral("addr add 10.77.8.1/24 dev 0br"),
                              QStringLiteral("link set 0br up")})
        << QStringLiteral("10.77.1.10");
    QTest::newRow("a full tunnel holds the default route")
        << (two + QStringList{QStringLiteral("tun t0"), QStringLiteral("addr add 10.77.3.2/24 dev t0"),
                              QStringLiteral("link set t0 up"), QStringLiteral("route add default dev t0")})
        << QStringLiteral("10.77.1.10");
    // The two /1 routes cover all of IPv4 and are more specific than the default route, so they
    // draw the traffic into the tunnel while the default route stays on b0.
    QTest::newRow("a tunnel's two halves of the internet beside the LAN's default route")
        << (two + QStringList{QStringLiteral("route add default via 10.77.2.1 dev b0"), QStringLiteral("tun t0"),
                              QStringLiteral("addr add 10.77.3.2/24 dev t0"), QStringLiteral("link set t0 up"),
                              QStringLiteral("route add 0.0.0.0/1 dev t0"), QStringLiteral("route add 128.0.0.0/1 dev t0")})
        << QStringLiteral("10.77.2.20");
    // A /31 holds two addresses, here .10 and .11, and is turned down even with a default route on
    // it.
    QTest::newRow("a /31 is no LAN")
        << QStringList{QStringLiteral("veth a0 10.77.1.10/31"), QStringLiteral("route add default via 10.77.1.11 dev a0")}
        << QString();
    QTest::newRow("only loopback") << QStringList{} << QString();
    QTest::newRow("a second loopback address is still loopback")
        << QStringList{QStringLiteral("addr add 127.0.0.2/8 dev lo")} << QString();
}

void UdpEndpointTest::shouldReportTheAddressOfTheDefaultRoute()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, expected);
    // Declared outside the loop so that the device lives until the endpoint has been looked at;
    // closing the tunnel would remove it.
    std::unique_ptr<Tunnel> tunnel;
    for (const QString& step : setup) {
        const QStringList words = step.split(QLatin1Char(' '));
        bool done = false;
        if (words.first() == QLatin1String("veth")) {
            done = AddInterface(words[1], words[2]);
        } else if (words.first() == QLatin1String("tun")) {
            tunnel = std::make_unique<Tunnel>(qPrintable(words[1]));
            done = tunnel->Open();
        } else {
            done = Shell("ip " + step.toStdString());
        }
        QVERIFY2(done, qPrintable(step));
    }
    UdpEndpoint endpoint;
    // Carrier and routes may settle a moment after the ip commands return, so the choice is given
    // time.
    QVERIFY(Eventually([&] { return ChosenAddress(endpoint) == expected; }));
    QCOMPARE(ChosenAddress(endpoint), expected);
}

void UdpEndpointTest::shouldListEveryOwnAddressButLoopback()
{
    QVERIFY(AddInterface(QStringLiteral("a0"), QStringLiteral("10.77.1.10/24")));
    QVERIFY(AddInterface(QStringLiteral("b0"), QStringLiteral("10.77.2.20/24")));
    UdpEndpoint endpoint;
    QCOMPARE(endpoint.LocalIPs(), (std::vector<std::uint32_t>{0x0A4D010Au, 0x0A4D0214u}));

    // A host can still reach its own address on an interface that is down.
    QVERIFY(Shell("ip link set b0 down"));
    QCOMPARE(endpoint.LocalIPs(), (std::vector<std::uint32_t>{0x0A4D010Au, 0x0A4D0214u}));
    QCOMPARE(ChosenAddress(endpoint), QStringLiteral("10.77.1.10"));
}

void UdpEndpointTest::shouldDescribeEachInterfaceAsTheKernelDoes()
{
    using subnetchat::InterfaceKind;
    using subnetchat::NetworkInterface;
    QVERIFY(AddInterface(QStringLiteral("a0"), QStringLiteral("10.77.1.10/24")));
    // A second address in the same /24, which the kernel marks as secondary.
    QVERIFY(Shell("ip addr add 10.77.1.11/24 dev a0"));
    QVERIFY(AddInterface(QStringLiteral("b0"), QStringLiteral("10.77.2.20/25")));
    QVERIFY(Shell("ip link set b0p down"));
    QVERIFY(Shell("ip link add 0br type bridge") && AddInterface(QStringLiteral("0brp"), QStringLiteral("10.77.9.9/32"))
            && Shell("ip link set 0brp master 0br") && Shell("ip addr add 10.77.8.1/24 dev 0br")
            && Shell("ip link set 0br up"));
    const Tunnel tunnel("t0");
    QVERIFY(tunnel.Open());
    QVERIFY(Shell("ip addr add 10.77.3.2/24 dev t0") && Shell("ip link set t0 up"));
    // The preferred source is the secondary address, so it cannot be mistaken for the first one on
    // the interface.
    QVERIFY(Shell("ip route add default via 10.77.1.1 dev a0 metric 50 src 10.77.1.11"));

    UdpEndpoint endpoint;
    // Asks the endpoint anew on each call, so a repeated call can see a change, and gives back a
    // copy of the entry.
    auto find = [&](const char* name) -> std::optional<NetworkInterface> {
        for (auto& interface : endpoint.Interfaces()) {
            if (interface.name == name)
                return interface;
        }
        return std::nullopt;
    };
    // Two things take a moment: the bridge gains its carrier from its member, and b0 loses its own
    // because its far end is down.
    QVERIFY(Eventually([&] { return find("0br") && find("0br")->carrier && find("b0") && !find("b0")->carrier; }));

    const auto lo = find("lo");
    QVERIFY(lo);
    QCOMPARE(lo->kind, InterfaceKind::Loopback);

    const auto a0 = find("a0");
    QVERIFY(a0);
    QCOMPARE(a0->kind, InterfaceKind::Virtual);
    QVERIFY(a0->up && a0->carrier && a0->broadcast);
    QCOMPARE(a0->addresses.size(), std::size_t(2));
    QCOMPARE(a0->addresses[0].address, 0x0A4D010Au);
    QCOMPARE(a0->addresses[0].prefixLength, 24);
    QVERIFY(!a0->addresses[0].secondary);
    QCOMPARE(a0->addresses[1].address, 0x0A4D010Bu);
    QVERIFY(a0->addresses[1].secondary);
    QVERIFY(a0->defaultRoute);
    QCOMPARE(a0->defaultRoute->metric, 50u);
    QCOMPARE(a0->defaultRoute->preferredSource, std::optional<std::uint32_t>(0x0A4D010Bu));

    const auto b0 = find("b0");
    // Up is what was set by hand and carrier is the state of the link, so the two can differ as
    // they do here.
    QVERIFY(b0->up && !b0->carrier);
    QCOMPARE(b0->addresses.at(0).prefixLength, 25);
    QVERIFY(!b0->defaultRoute);

    const auto bridge = find("0br");
    QCOMPARE(bridge->kind, InterfaceKind::Bridge);
    QVERIFY(bridge->broadcast);

    const auto t0 = find("t0");
    QVERIFY(t0);
    QCOMPARE(t0->kind, InterfaceKind::PointToPoint);
    // The tunnel has a carrier only while the Tunnel object above holds it open.
    QVERIFY(t0->carrier && !t0->broadcast);
    QCOMPARE(t0->addresses.at(0).address, 0x0A4D0302u);
}

void UdpEndpointTest::shouldHoldThePortAlone()
{
    {
        UdpEndpoint first;
        QVERIFY(first.Bind(25).ok());
        UdpEndpoint second;
        QCOMPARE(second.Bind(25).error, BindError::PortInUse);
        QCOMPARE(BoundRawSocket(true), -1); // no sharing, even for a socket that offers it
    }
    // The endpoints of the inner scope are gone, so the port is free again. Now the plain socket
    // comes first and offers to share, and the endpoint has to refuse that too.
    const int other = BoundRawSocket(true);
    QVERIFY(other >= 0);
    UdpEndpoint late;
    QCOMPARE(late.Bind(25).error, BindError::PortInUse);
    ::close(other);
}

void UdpEndpointTest::shouldHoldFromBindAheadAndReportIt()
{
    QVERIFY(AddInterface(QStringLiteral("a0"), QStringLiteral("10.77.1.10/24")));
    UdpEndpoint early;
    early.BindAhead(25);
    // Held from then on, not only once Bind is called: privileges go in between.
    QCOMPARE(BoundRawSocket(false), -1);
    UdpEndpoint late;
    late.BindAhead(25);
    // BindAhead returns nothing, so its failure is kept and comes out here.
    QCOMPARE(late.Bind(25).error, BindError::PortInUse);

    // Bind takes over the port already held instead of failing on it, and the datagram below shows
    // that arrivals are told as after an ordinary Bind.
    QVERIFY(early.Bind(25).ok());
    const auto datagram = SentHere(early, "hostb : early");
    QVERIFY(datagram);
    QCOMPARE(datagram->bytes, std::string("hostb : early"));
}

void UdpEndpointTest::shouldRefuseThePortToAnOrdinaryUser()
{
    // Real, effective and saved ids are all given up, which a process cannot undo, so a child does
    // it and the later tests keep their privileges.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        // The order matters: once the user id is changed, the process may no longer change its
        // groups. Exit code 2 means that the privileges could not be dropped, 1 that Bind gave
        // another result than expected.
        if (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 || setresuid(nobody, nobody, nobody) != 0)
            _exit(2);
        UdpEndpoint endpoint;
        _exit(endpoint.Bind(25).error == BindError::PermissionDenied ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this has to hold before the code is read.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void UdpEndpointTest::shouldDeliverEachDatagramWholeWithItsSource_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("chat line") << QByteArray("hostb : hello");
    QTest::newRow("embedded NUL") << QByteArray("a\0b", 3);
    // An IPv4 packet holds at most 65535 bytes; less 20 for the IP header and 8 for the UDP
    // header, that leaves 65507.
    QTest::newRow("largest datagram") << QByteArray(65507, 'x');
}

void UdpEndpointTest::shouldDeliverEachDatagramWholeWithItsSource()
{
    QFETCH(QByteArray, payload);
    QVERIFY(AddInterface(QStringLiteral("a0"), QStringLiteral("10.77.1.10/24")));
    UdpEndpoint receiver;
    QVERIFY(receiver.Bind(25).ok());
    // Passed as pointer and length, so the NUL inside one payload does not cut it short.
    const auto datagram = SentHere(receiver, {payload.constData(), std::size_t(payload.size())});
    QVERIFY(datagram);
    QCOMPARE(QByteArray::fromStdString(datagram->bytes), payload);
    QCOMPARE(datagram->source, 0x0A4D010Au);
    // One datagram was sent, so a second read finds nothing.
    QVERIFY(!receiver.GetData());
}

void UdpEndpointTest::shouldNotifyAgainWhileDatagramsReadAheadWait()
{
    QVERIFY(AddInterface(QStringLiteral("a0"), QStringLiteral("10.77.1.10/24")));
    UdpEndpoint receiver;
    QVERIFY(receiver.Bind(25).ok());
    // One datagram taken a notification: the rest of each read stays with the endpoint,
    // where the socket no longer shows it.
    std::vector<std::string> got;
    receiver.DataArrival = [&] {
        if (auto datagram = receiver.GetData())
            got.push_back(datagram->bytes);
    };
    UdpEndpoint sender;
    std::vector<std::string> sent;
    // The loop does not wait for the event loop between sends, so many datagrams are queued when
    // the first notification comes.
    for (int i = 0; i < 100; ++i) {
        sent.push_back("line " + std::to_string(i));
        QCOMPARE(sender.SendData(Here, sent.back()).status, SendStatus::Sent);
    }
    QVERIFY(Eventually([&] { return got.size() == sent.size(); }));
    QCOMPARE(got, sent);
}

void UdpEndpointTest::shouldAskForTheLargestBuffers()
{
    // With a system maximum of 212992, for example, the request for 8 MiB is cut to 212992 and
    // reported as 425984.
    UdpEndpoint endpoint;
    QVERIFY(endpoint.Bind(25).ok());
    // The system doubles what it grants, and grants at most its maximum.
    QCOMPARE(endpoint.GrantedBufferBytes(SO_RCVBUF), 2 * std::min(8 * 1024 * 1024, SystemMaximum("/proc/sys/net/core/rmem_max")));
    QCOMPARE(endpoint.GrantedBufferBytes(SO_SNDBUF), 2 * std::min(4 * 1024 * 1024, SystemMaximum("/proc/sys/net/core/wmem_max")));
}

void UdpEndpointTest::shouldSayWhenAFullSocketHasRoomAgain()
{
    QVERIFY(AddInterface(QStringLiteral("a0"), QStringLiteral("10.77.1.10/24")));
    UdpEndpoint sender;
    int ready = 0;
    sender.SendReady = [&] { ++ready; };

    // Datagrams for hosts that never answer wait for their addresses to resolve and
    // stay charged to the socket until it is full.
    const std::string payload(1400, 'x');
    bool full = false;
    for (int i = 0; i < 50000 && !full; ++i) {
        // The hosts run from 11 to 250, which leaves out this host, 10, and the broadcast address,
        // 255.
        const auto result = sender.SendData(OnTheSlash24(11 + std::uint32_t(i) % 240), payload);
        QVERIFY2(result.status != SendStatus::Failed, result.error.c_str());
        full = result.status == SendStatus::WouldBlock;
    }
    QVERIFY2(full, "the socket never filled");
    // The event loop has not run since the socket filled, so nothing can have been told yet.
    QCOMPARE(ready, 0);
    // Room comes back once the kernel gives up resolving the addresses and drops the waiting
    // datagrams, which takes seconds; hence the longer limit.
    QVERIFY(Eventually([&] { return ready == 1; }, std::chrono::seconds{30}));
    QCOMPARE(sender.SendData(OnTheSlash24(11), payload).status, SendStatus::Sent);
}

void UdpEndpointTest::shouldFailASendWithTheSystemsReason()
{
    UdpEndpoint sender; // only loopback: no route to the /24
    const auto unreachable = sender.SendData(OnTheSlash24(20), "x");
    QCOMPARE(unreachable.status, SendStatus::Failed);
    QCOMPARE(QString::fromStdString(unreachable.error), QStringLiteral("Network is unreachable"));
}

void UdpEndpointTest::shouldSendThroughTheChosenInterfaceWhateverTheRoutes_data()
{
    QTest::addColumn<QString>("route");
    // As wg-quick writes WireGuard's routes, and as OpenVPN writes its pushed ones.
    QTest::newRow("through the device") << QStringLiteral("ip route add 10.77.1.128/25 dev t0");
    QTest::newRow("through the tunnel's gateway") << QStringLiteral("ip route add 10.77.1.128/25 via 10.77.3.1");
}

void UdpEndpointTest::shouldSendThroughTheChosenInterfaceWhateverTheRoutes()
{
    QFETCH(QString, route);
    QVERIFY(AddInterface(QStringLiteral("a0"), QStringLiteral("10.77.1.10/24")));
    const Tunnel tunnel("t0");
    QVERIFY(tunnel.Open());
    QVERIFY(Shell("ip addr add 10.77.3.2/24 dev t0") && Shell("ip link set t0 up"));
    QVERIFY(Shell(route.toStdString()));
    // Nothing on the veth pair answers ARP, so a fixed entry lets datagrams leave through a0
    // without waiting for an address to resolve.
    QVERIFY(Shell("ip neigh replace 10.77.1.200 lladdr 02:00:00:00:00:01 nud permanent dev a0"));
    UdpEndpoint sender;
    const UdpEndpoint::Destination upperHalf{0x0A4D01C8u, 25}; // 10.77.1.200
    QCOMPARE(sender.SendData(upperHalf, "routed").status, SendStatus::Sent);
    // Shows first that the route does divert the traffic; without that, the zero at the end would
    // prove nothing. Counting also empties the tunnel's queue.
    QVERIFY2(Eventually([&] { return tunnel.PacketsIn() > 0; }), "the route takes it into the tunnel");

    // No interface has index 0, so it stands for not found.
    unsigned a0 = 0;
    for (const auto& each : sender.Interfaces()) {
        if (each.name == "a0")
            a0 = each.index;
    }
    QVERIFY(a0 != 0);
    sender.SendThrough(a0);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(sender.SendData(upperHalf, "bound").status, SendStatus::Sent);
    // There is no event to wait for when nothing should arrive, so stray packets get a fixed time
    // to show up.
    QTest::qWait(200);
    QCOMPARE(tunnel.PacketsIn(), 0);
}

void UdpEndpointTest::shouldTellOfEachChangeFromTheEventLoop()
{
    QVERIFY(AddInterface(QStringLiteral("a0"), QStringLiteral("10.77.1.10/24")));
    UdpEndpoint endpoint;
    int told = 0;
    endpoint.InterfacesChanged = [&told] { ++told; };
    QCOMPARE(endpoint.LocalIPs(), std::vector<std::uint32_t>{0x0A4D010Au});

    // An address, then its routes: one burst, told once, with no look asked for.
    QVERIFY(Shell("ip addr add 10.77.2.20/24 dev a0"));
    QVERIFY(Eventually([&] { return told > 0; }));
    // Long enough for a second notice of the same burst to show, which would make told 2.
    QTest::qWait(400);
    QCOMPARE(told, 1);
    QCOMPARE(endpoint.LocalIPs(), (std::vector<std::uint32_t>{0x0A4D010Au, 0x0A4D0214u}));

    // Nothing changes, nothing is told.
    QTest::qWait(400);
    QCOMPARE(told, 1);

    // A look right after a change sees it, before the event loop has run.
    QVERIFY(Shell("ip addr del 10.77.2.20/24 dev a0"));
    QCOMPARE(endpoint.LocalIPs(), std::vector<std::uint32_t>{0x0A4D010Au});
    // The look above has already taken in the removal, yet the notice still has to follow, and
    // only once.
    QVERIFY(Eventually([&] { return told == 2; }));
    QTest::qWait(400);
    QCOMPARE(told, 2);
}

void UdpEndpointTest::shouldReadTheWholeHostName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("one byte") << QByteArray("a");
    QTest::newRow("63 bytes") << QByteArray(63, 'h');
    QTest::newRow("64 bytes, the most Linux allows") << QByteArray(64, 'h');
    // The limit counts bytes, not letters: U+0645 takes two bytes in UTF-8, so 32 of them reach
    // 64.
    QTest::newRow("32 Arabic letters, 64 bytes") << QStringLiteral("\u0645").repeated(32).toUtf8();
}

void UdpEndpointTest::shouldReadTheWholeHostName()
{
    QFETCH(QByteArray, name);
    QVERIFY(sethostname(name.constData(), std::size_t(name.size())) == 0);
    const std::string read = UdpEndpoint().LocalHostName();
    // The name is put back before the comparison, because a failing QCOMPARE returns at once and
    // would leave the long name set.
    QVERIFY(sethostname("testhost", 8) == 0);
    QCOMPARE(QByteArray::fromStdString(read), name);
}

int main(int argc, char* argv[])
{
    // Has to come before the tests, which delete interfaces and flush loopback; that must not
    // reach the network of the host itself.
    subnetchat::testing::EnterPrivateNetworkOrExit();
    // The endpoint's notifications need an event loop, which in Qt needs an application object.
    QCoreApplication app(argc, argv);
    UdpEndpointTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "udp_endpoint_test.moc"
