// The sweep's Windows baseline: a plain loop of 254 sendto calls on one Winsock socket,
// the chat program's payload ("<host name> : <text>") to hosts 1 to 254 of the /24.
// Usage: bench_plain_sweep PREFIX TEXT SWEEPS PAUSE_MS   (PREFIX like 10.77.250.)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_plain_sweep PREFIX TEXT SWEEPS PAUSE_MS\n");
        return 2;
    }
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 1;
    in_addr network{};
    if (inet_pton(AF_INET, (std::string(argv[1]) + "0").c_str(), &network) != 1)
        return 2;
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::string payload = std::string(host) + " : " + argv[2];
    const int sweeps = std::atoi(argv[3]);
    const DWORD pauseMs = DWORD(std::atoi(argv[4]));

    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(25);
    int failed = 0;
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        for (u_long n = 1; n <= 254; ++n) {
            to.sin_addr.s_addr = htonl(ntohl(network.s_addr) | n);
            if (sendto(s, payload.data(), int(payload.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to)
                == SOCKET_ERROR)
                ++failed;
        }
        Sleep(pauseMs);
    }
    std::printf("failed %d\n", failed);
    closesocket(s);
    WSACleanup();
    return 0;
}
