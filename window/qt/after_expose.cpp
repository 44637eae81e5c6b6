#include "window/qt/after_expose.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace subnetchat::linux_qt {

namespace {

constexpr int LatestMs = 1000;

class AfterExpose final : public QObject {
public:
    AfterExpose(QObject* parent, std::function<void()> work)
        : QObject(parent)
        , work_(std::move(work))
    {
        QTimer::singleShot(LatestMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt may send one before the window is mapped; only the one that maps it counts.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            // Queued: the expose is painted first.
            QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void run()
    {
        if (!work_)
            return;
        auto work = std::move(work_);
        work_ = nullptr;
        work();
        deleteLater();
    }

    std::function<void()> work_;
};

} // namespace

void AfterFirstExpose(QWidget& window, std::function<void()> work)
{
    auto* waiter = new AfterExpose(&window, std::move(work));
    if (QWindow* handle = window.windowHandle())
        handle->installEventFilter(waiter);
}

} // namespace subnetchat::linux_qt
