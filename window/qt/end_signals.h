#pragma once

#include <QObject>

#include <array>
#include <functional>
#include <memory>

#include <signal.h>

class QSocketNotifier;

namespace subnetchat::linux_qt {

// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl-C, the terminal's end) come to the event
// loop as a call, so that they end the program as closing its window does. The handlers
// only write a byte to a pipe the loop watches. One at a time; the handlers go with it.
class EndSignals final {
public:
    // Must be made on the thread that runs the event loop, once it exists.
    explicit EndSignals(std::function<void()> asked);
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // False when the system gave no pipe: the signals then end the process at once.
    [[nodiscard]] bool Watching() const { return notifier_ != nullptr; }

private:
    void Drain();

    std::function<void()> asked_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, 3> previous_{};
};

} // namespace subnetchat::linux_qt
