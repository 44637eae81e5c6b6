// The sweep as subnetchat does it: the real window and endpoints, a line in the input
// box, then what Enter does (ChatWindow::SendToAll), timed until all 254 datagrams have been
// handed over to the kernel (counted by the namespace's UDP counter).
// Usage: bench_sweep_program TEXT SWEEPS PAUSE_MS
// Prints one "sweep_ns N" line per sweep, and "queued N" for sweeps that had to wait.

#include "bench_common.h"
#include "net/linux/udp_endpoint.h"
#include "window/qt/chat_window.h"
#include "window/qt/startup_report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

void Turn(int ms)
{
    QElapsedTimer timer;
    timer.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    while (timer.elapsed() < ms);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_sweep_program TEXT SWEEPS PAUSE_MS\n");
        return 2;
    }
    const QString text = QString::fromLocal8Bit(argv[1]);
    const int sweeps = std::atoi(argv[2]);
    const int pauseMs = std::atoi(argv[3]);

    subnetchat::linux_qt::ChatWindow form(std::make_unique<subnetchat::linux_qt::UdpEndpoint>(), std::make_unique<subnetchat::linux_qt::UdpEndpoint>());
    if (const auto failure = form.Load()) {
        std::cerr << subnetchat::StartupMessage(subnetchat::Language::English, *failure, {}) << std::endl;
        return 1;
    }
    form.show();
    Turn(200);

    std::vector<std::int64_t> times;
    int queued = 0;
    for (int i = 0; i < sweeps; ++i) {
        form.inputBox()->setText(text);
        const long before = bench::UdpCounter("OutDatagrams");
        const std::int64_t start = bench::NowNs();
        {
            const bench::Counted counted;
            form.SendToAll();
        }
        std::int64_t end = bench::NowNs();
        if (bench::UdpCounter("OutDatagrams") - before < 254) {
            // Queued behind a full socket: the window is free, the sweep goes on.
            ++queued;
            for (int wait = 0; wait < 100000 && bench::UdpCounter("OutDatagrams") - before < 254; ++wait)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            end = bench::NowNs();
        }
        times.push_back(end - start);
        Turn(pauseMs);
    }
    for (const auto t : times)
        std::printf("sweep_ns %lld\n", static_cast<long long>(t));
    std::printf("queued %d of %d\n", queued, sweeps);
    return 0;
}
