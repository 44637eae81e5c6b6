// The receive baseline: a plain loop that only receives, on UDP port 25, and counts.
// Usage: bench_receive_baseline SECONDS WARMUP_SECONDS
// Prints "ready" once bound; then, from the first datagram on, counts for SECONDS and
// reports the rate between WARMUP_SECONDS and the end, and the kernel's drops meanwhile.

#include "bench_common.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_receive_baseline SECONDS WARMUP_SECONDS\n");
        return 2;
    }
    const auto seconds = std::int64_t(std::atof(argv[1]) * 1e9);
    const auto warmup = std::int64_t(std::atof(argv[2]) * 1e9);

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(25);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::perror("bind");
        return 1;
    }
    timeval patience{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    std::printf("ready\n");
    std::fflush(stdout);

    std::vector<char> buffer(64 * 1024);
    long long received = 0, atWarm = 0;
    std::int64_t first = 0, warmAt = 0, now = 0;
    long dropsAtWarm = 0;
    bool warm = false;
    const bench::Counted counted;
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        if (::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength) < 0)
            break; // the senders have stopped
        ++received;
        if (received == 1)
            first = bench::NowNs();
        if ((received & 63) != 0)
            continue;
        now = bench::NowNs();
        if (!warm && now - first >= warmup) {
            warm = true;
            warmAt = now;
            atWarm = received;
            dropsAtWarm = bench::UdpCounter("RcvbufErrors");
        }
        if (now - first >= seconds)
            break;
    }
    if (!warm || now <= warmAt) {
        std::printf("received %lld\n", received);
        return 1;
    }
    std::printf("rate %.1f\n", double(received - atWarm) * 1e9 / double(now - warmAt));
    std::printf("drops %ld\n", bench::UdpCounter("RcvbufErrors") - dropsAtWarm);
    std::printf("received %lld\n", received);
    return 0;
}
