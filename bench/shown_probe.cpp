// A Qt generic plugin that writes the time at which the program's first top-level
// window has been shown: its first expose event handled (painted and flushed) and the
// display server caught up. Qt loads it into any program named in
// QT_QPA_GENERIC_PLUGINS=shownprobe:MODE=FILE, so the baseline and subnetchat are
// measured the same way and neither is changed. MODE "exit" ends the process there
// (for start-up figures, and so that callgrind counts up to that point); "stay" lets
// it run on (for the idle resident set).

#include <QEvent>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QWindow>

#ifdef BENCH_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

class ShownProbe final : public QObject {
public:
    ShownProbe(bool exitWhenShown, QString report)
        : exitWhenShown_(exitWhenShown)
        , report_(std::move(report))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (shown_ || event->type() != QEvent::Expose)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window || window->parent() || !window->isExposed())
            return false;
        shown_ = true;
        // Deliver it here, so that the mark follows its painting.
        watched->event(event);
        WaitForDisplay();
        Mark();
        return true;
    }

private:
    // One round trip to the X server: it has then drawn everything sent before. Not
    // QGuiApplication::sync(), which would also run other pending events first.
    static void WaitForDisplay()
    {
#ifdef BENCH_HAVE_XCB
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            xcb_connection_t* connection = x11->connection();
            std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        }
#endif
    }

    void Mark() const
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        char line[64];
        const int length = std::snprintf(line, sizeof line, "shown %lld\n",
                                         static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        const int fd = ::open(report_.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (::write(fd, line, std::size_t(length)) < 0) {
                // Nothing to do: the harness then sees no mark and says so.
            }
            ::close(fd);
        }
        if (exitWhenShown_)
            ::_exit(0);
    }

    bool exitWhenShown_;
    QString report_;
    bool shown_ = false;
};

} // namespace

class ShownProbePlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "shown_probe.json")

public:
    QObject* create(const QString& key, const QString& arguments) override
    {
        if (key != QLatin1String("shownprobe"))
            return nullptr;
        const qsizetype equals = arguments.indexOf(QLatin1Char('='));
        if (equals < 0)
            return nullptr;
        auto* probe = new ShownProbe(arguments.left(equals) == QLatin1String("exit"), arguments.mid(equals + 1));
        QCoreApplication::instance()->installEventFilter(probe);
        return probe;
    }
};

#include "shown_probe.moc"
