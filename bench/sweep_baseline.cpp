// The sweep's baseline: a plain loop of 254 sendto calls on one socket, the same
// payload as subnetchat's ("<host name> : <text>"), to hosts 1 to 254 of the /24.
// Usage: bench_sweep_baseline PREFIX TEXT SWEEPS PAUSE_MS   (PREFIX like 10.77.250.)
// Prints one "sweep_ns N" line per sweep; "handed_over N" counts what the kernel took.

#include "bench_common.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

[[gnu::noinline]] void Sweep(int fd, const std::string& payload, std::uint32_t network)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(25);
    for (std::uint32_t host = 1; host <= 254; ++host) {
        to.sin_addr.s_addr = htonl(network | host);
        ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_sweep_baseline PREFIX TEXT SWEEPS PAUSE_MS\n");
        return 2;
    }
    const std::string prefix = argv[1];
    in_addr network{};
    if (inet_pton(AF_INET, (prefix + "0").c_str(), &network) != 1)
        return 2;
    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    const std::string payload = std::string(host) + " : " + argv[2];
    const int sweeps = std::atoi(argv[3]);
    const int pauseMs = std::atoi(argv[4]);

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 1;
    std::vector<std::int64_t> times;
    long handedOver = 0;
    for (int i = 0; i < sweeps; ++i) {
        const long before = bench::UdpCounter("OutDatagrams");
        const std::int64_t start = bench::NowNs();
        {
            const bench::Counted counted;
            Sweep(fd, payload, ntohl(network.s_addr));
        }
        times.push_back(bench::NowNs() - start);
        handedOver += bench::UdpCounter("OutDatagrams") - before;
        usleep(useconds_t(pauseMs) * 1000);
    }
    for (const auto t : times)
        std::printf("sweep_ns %lld\n", static_cast<long long>(t));
    std::printf("handed_over %ld of %d\n", handedOver, sweeps * 254);
    return 0;
}
