#include "window/qt/last_hand_over.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdlib>

namespace subnetchat::linux_qt {

namespace {

// exit() and Qt's messages call plain functions; they find the hook here.
std::atomic<LastHandOver*> current{nullptr};
std::atomic<QtMessageHandler> previousHandler{nullptr};

void AtExit()
{
    if (LastHandOver* hook = current.load())
        hook->BeforeEnd();
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (const QtMessageHandler previous = previousHandler.load())
        previous(type, context, message);
    // Qt's Wayland plugin says this, and nothing else, before it ends the process.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The Wayland connection")))
        AtExit();
}

} // namespace

LastHandOver::LastHandOver(std::function<void()> handOver, std::chrono::milliseconds longest)
    : handOver_(std::move(handOver))
    , longest_(longest)
    , owner_(std::this_thread::get_id())
{
    static const bool registered = std::atexit(AtExit) == 0;
    (void)registered;
    current.store(this);
    previousHandler.store(qInstallMessageHandler(OnMessage));
}

LastHandOver::~LastHandOver()
{
    qInstallMessageHandler(previousHandler.exchange(nullptr));
    current.store(nullptr);
}

void LastHandOver::BeforeEnd()
{
    std::unique_lock lock(mutex_);
    if (state_ == State::Done)
        return;
    if (std::this_thread::get_id() == owner_) {
        if (state_ == State::Running) // a message from the hand-over itself
            return;
        state_ = State::Running;
        lock.unlock();
        handOver_();
        lock.lock();
        state_ = State::Done;
        done_.notify_all();
        return;
    }
    // The window's thread hands over, between two events, or when Qt's end reaches it
    // first; this thread holds the end back meanwhile.
    if (state_ == State::Idle) {
        state_ = State::Asked;
        QMetaObject::invokeMethod(this, [this] { BeforeEnd(); }, Qt::QueuedConnection);
    }
    done_.wait_for(lock, longest_, [this] { return state_ == State::Done; });
}

} // namespace subnetchat::linux_qt
