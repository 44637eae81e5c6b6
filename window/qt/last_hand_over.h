#pragma once

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace subnetchat::linux_qt {

// Qt ends the process itself when the connection to the display breaks: its X11 plugin
// with exit(1) after a warning, its Wayland plugin with _exit (1 in Qt 6.4, -1 in 6.8)
// right after a warning that one of its own threads may give. Before either, handOver
// runs once, on the thread that made this object (the window's), which it blocks until
// the lines waiting are handed over or their time is up. One at a time.
class LastHandOver final : public QObject {
public:
    // A thread of Qt's waits at most `longest` for the window's thread to be done.
    LastHandOver(std::function<void()> handOver, std::chrono::milliseconds longest);
    ~LastHandOver() override;
    LastHandOver(const LastHandOver&) = delete;
    LastHandOver& operator=(const LastHandOver&) = delete;

    // The process is about to end: from any thread, any number of times.
    void BeforeEnd();

private:
    enum class State { Idle, Asked, Running, Done };

    std::function<void()> handOver_;
    std::chrono::milliseconds longest_;
    std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable done_;
    State state_ = State::Idle;
};

} // namespace subnetchat::linux_qt
