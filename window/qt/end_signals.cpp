/*
 * Turns ending signals into a call on the event loop. The handler writes one byte to a
 * non-blocking pipe; the notifier on the read end wakes the loop, and Drain empties the pipe and
 * calls asked_. The write end is shared with the handler through a global.
 */
#include "window/qt/end_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace subnetchat::linux_qt {

namespace {

constexpr std::array<int, 3> Ending{SIGTERM, SIGINT, SIGHUP};

// A handler knows nothing but globals; this one is the pipe's write end, or -1.
std::atomic<int> handlerPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

extern "C" void OnEndingSignal(int)
{
    // write() may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const char byte = 1;
    // A full pipe holds a byte already, which is all the loop needs.
    if (const int fd = handlerPipe.load(); fd >= 0)
        (void)!::write(fd, &byte, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(std::function<void()> asked)
    : asked_(std::move(asked))
{
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    // Stored before the handlers are installed, so that the first signal already finds the pipe.
    handlerPipe.store(writeEnd_);
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Drain(); });

    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < Ending.size(); ++i)
        sigaction(Ending[i], &action, &previous_[i]);
}

EndSignals::~EndSignals()
{
    if (!notifier_)
        return;
    // The former handlers return before the pipe closes; a late write could otherwise land in a
    // reused descriptor.
    for (std::size_t i = 0; i < Ending.size(); ++i)
        sigaction(Ending[i], &previous_[i], nullptr);
    handlerPipe.store(-1);
    notifier_.reset();
    ::close(readEnd_);
    ::close(writeEnd_);
}

void EndSignals::Drain()
{
    char bytes[64];
    // Emptied before the call: signals that piled up make one call, and one arriving during it
    // wakes the loop again.
    while (::read(readEnd_, bytes, sizeof bytes) > 0) {
    }
    if (asked_)
        asked_();
}

} // namespace subnetchat::linux_qt
