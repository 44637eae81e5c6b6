// A flood sender for the receive figures: datagrams of one chat line each, to one
// address on UDP port 25, as fast as sendmmsg takes them, until SECONDS have passed or
// COUNT have gone, whichever comes first.
// Usage: bench_flood ADDRESS SECONDS COUNT

#include "bench_common.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_flood ADDRESS SECONDS COUNT\n");
        return 2;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(25);
    if (inet_pton(AF_INET, argv[1], &to.sin_addr) != 1)
        return 2;
    const std::int64_t deadline = bench::NowNs() + std::int64_t(std::atof(argv[2]) * 1e9);
    const long long count = std::atoll(argv[3]);

    char host[HOST_NAME_MAX + 1] = {};
    gethostname(host, sizeof host - 1);
    constexpr int Batch = 64;
    std::array<std::string, Batch> lines;
    std::array<iovec, Batch> parts{};
    std::array<mmsghdr, Batch> messages{};
    for (int i = 0; i < Batch; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, " : a line of the flood, number %02d", i);
        lines[i] = host + std::string(text);
        parts[i] = {lines[i].data(), lines[i].size()};
        messages[i].msg_hdr.msg_name = &to;
        messages[i].msg_hdr.msg_namelen = sizeof to;
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 1;
    long long sent = 0;
    while (sent < count && bench::NowNs() < deadline) {
        const int n = ::sendmmsg(fd, messages.data(), Batch, 0);
        if (n > 0)
            sent += n;
    }
    std::printf("flood_sent %lld\n", sent);
    return 0;
}
