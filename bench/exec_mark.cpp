// bench_exec_mark FILE PROGRAM [ARGS...]: appends "start NS" (CLOCK_MONOTONIC) to FILE,
// then becomes PROGRAM; start-up is measured from here to the shown mark.

#include "bench_common.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_exec_mark FILE PROGRAM [ARGS...]\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(argv[1]);
        return 2;
    }
    char line[64];
    const int length = std::snprintf(line, sizeof line, "start %lld\n", static_cast<long long>(bench::NowNs()));
    if (::write(fd, line, std::size_t(length)) != length) {
        std::perror(argv[1]);
        return 2;
    }
    ::close(fd);
    ::execv(argv[2], argv + 2);
    std::fprintf(stderr, "bench_exec_mark: %s: %s\n", argv[2], std::strerror(errno));
    return 127;
}
