// Receiving as subnetchat does it: the real window and endpoints, shown, every datagram
// through MessageReceiver into the message list.
// Usage: bench_receive_program SECONDS WARMUP_SECONDS
// Prints "ready" once bound; then, from the first line listed on, samples the list's
// length for SECONDS and reports the rate between WARMUP_SECONDS and the end, and the
// kernel's drops meanwhile.

#include "bench_common.h"
#include "net/linux/udp_endpoint.h"
#include "window/qt/chat_window.h"
#include "window/qt/message_list.h"
#include "window/qt/startup_report.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_receive_program SECONDS WARMUP_SECONDS\n");
        return 2;
    }
    const auto seconds = std::int64_t(std::atof(argv[1]) * 1e9);
    const auto warmup = std::int64_t(std::atof(argv[2]) * 1e9);

    subnetchat::linux_qt::ChatWindow form(std::make_unique<subnetchat::linux_qt::UdpEndpoint>(), std::make_unique<subnetchat::linux_qt::UdpEndpoint>());
    if (const auto failure = form.Load()) {
        std::cerr << subnetchat::StartupMessage(subnetchat::Language::English, *failure, {}) << std::endl;
        return 1;
    }
    form.show();

    std::unique_ptr<bench::Counted> counted;
    long long atWarm = 0;
    std::int64_t first = 0, warmAt = 0, lastArrival = 0;
    long long lastCount = 0;
    long dropsAtWarm = 0;
    bool warm = false;
    int status = 1;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, &form, [&] {
        const std::int64_t now = bench::NowNs();
        const long long listed = form.messageList()->count();
        if (listed != lastCount) {
            lastCount = listed;
            lastArrival = now;
        }
        const bool quiet = now - lastArrival > 2000000000; // the senders have stopped
        if (listed == 0 && !quiet)
            return;
        if (first == 0)
            first = now;
        if (!warm && now - first >= warmup) {
            warm = true;
            warmAt = now;
            atWarm = listed;
            dropsAtWarm = bench::UdpCounter("RcvbufErrors");
        }
        if (now - first < seconds && !quiet)
            return;
        counted.reset();
        if (warm && now > warmAt) {
            std::printf("rate %.1f\n", double(listed - atWarm) * 1e9 / double(now - warmAt));
            std::printf("drops %ld\n", bench::UdpCounter("RcvbufErrors") - dropsAtWarm);
            status = 0;
        }
        std::printf("received %lld\n", listed);
        QCoreApplication::exit(status);
    });
    QTimer::singleShot(200, &form, [&] {
        std::printf("ready\n");
        std::fflush(stdout);
        counted = std::make_unique<bench::Counted>();
        lastArrival = bench::NowNs();
        sampler.start(5);
    });
    app.exec();
    return status;
}
