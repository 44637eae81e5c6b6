/*
 * Asks a Wayland compositor for an activation token and uses it on the window's surface, through a
 * library loaded at run time. Ask opens the library on first use, sends the request and starts a
 * timer; Poll then collects the token and hands it over. Both rely on attention_, which is
 * non-null only once the library is loaded, complete and opened.
 */
#include "window/qt/wayland_attention.h"

#include "window/qt/wayland_attention_module.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QVersionNumber>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <array>
#include <chrono>

namespace subnetchat::linux_qt {

namespace {

// The compositor answers a token request within a round trip; a few seconds bound the wait.
constexpr auto PollEvery = std::chrono::milliseconds(10);
// At 10 ms a poll, 300 polls come to about 3 seconds.
constexpr int MostPolls = 300;

// The pointer types are taken from the module's header, so a changed declaration there changes
// them here too.
struct Module {
    decltype(&subnetchat_attention_open) open;
    decltype(&subnetchat_attention_request) request;
    decltype(&subnetchat_attention_token) token;
    decltype(&subnetchat_attention_activate) activate;
    decltype(&subnetchat_attention_close) close;
};

template <typename Function>
Function Resolve(QLibrary& library, const char* name)
{
    return reinterpret_cast<Function>(library.resolve(name));
}

// Looks the functions up by name at each call. A name that is not found gives null, which Complete
// checks for before any of them is used.
Module EntryPoints(QLibrary& library)
{
    return {Resolve<decltype(&subnetchat_attention_open)>(library, "subnetchat_attention_open"),
            Resolve<decltype(&subnetchat_attention_request)>(library, "subnetchat_attention_request"),
            Resolve<decltype(&subnetchat_attention_token)>(library, "subnetchat_attention_token"),
            Resolve<decltype(&subnetchat_attention_activate)>(library, "subnetchat_attention_activate"),
            Resolve<decltype(&subnetchat_attention_close)>(library, "subnetchat_attention_close")};
}

bool Complete(const Module& module)
{
    return module.open && module.request && module.token && module.activate && module.close;
}

// Qt 6.8's Wayland plugin asks through xdg-activation itself when a window is alerted.
bool QtAsksItself()
{
    return QLibraryInfo::version() >= QVersionNumber(6, 8);
}

} // namespace

WaylandAttention::WaylandAttention(QWidget& window)
    : QObject(&window)
    , window_(window)
{
    poll_.setInterval(PollEvery);
    connect(&poll_, &QTimer::timeout, this, &WaylandAttention::Poll);
}

WaylandAttention::~WaylandAttention()
{
    if (attention_)
        EntryPoints(module_).close(attention_);
}

void WaylandAttention::Ask()
{
    // While an earlier request is being polled for, further calls do nothing, so a burst of them
    // makes one request.
    if (!Open() || poll_.isActive())
        return;
    void* surface = Surface();
    if (!surface)
        return;
    EntryPoints(module_).request(attention_, surface, QGuiApplication::desktopFileName().toUtf8().constData());
    polls_ = 0;
    poll_.start();
}

bool WaylandAttention::Open()
{
    if (attention_ || tried_)
        return attention_;
    // Set before the checks, so that one failure is final: later calls return at the top without
    // loading anything again.
    tried_ = true;
    if (!QGuiApplication::platformName().startsWith(QStringLiteral("wayland")) || QtAsksItself())
        return false;
    auto* native = QGuiApplication::platformNativeInterface();
    void* display = native ? native->nativeResourceForIntegration("wl_display") : nullptr;
    if (!display)
        return false;
    // Beside the program in its build tree, or where it is installed.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/")
        + QString::fromUtf8(SUBNETCHAT_WAYLAND_MODULE);
    for (const QString& path : {beside, QString::fromUtf8(SUBNETCHAT_WAYLAND_MODULE_PATH)}) {
        module_.setFileName(path);
        if (module_.load())
            break;
    }
    if (!module_.isLoaded() || !Complete(EntryPoints(module_)))
        return false;
    attention_ = EntryPoints(module_).open(display);
    return attention_;
}

void WaylandAttention::Poll()
{
    std::array<char, 512> token{};
    const int got = EntryPoints(module_).token(attention_, token.data(), unsigned(token.size()));
    // Zero means keep waiting. The first 299 empty polls return here; the 300th goes on to stop
    // the timer, and with got still 0 nothing is activated.
    if (got == 0 && ++polls_ < MostPolls)
        return;
    poll_.stop();
    // Only a window still in the background: one that became active meanwhile has been seen.
    if (got == 1 && !window_.isActiveWindow()) {
        // Fetched afresh rather than kept from Ask, because the window may have been hidden or
        // lost its surface during the wait.
        if (void* surface = Surface())
            EntryPoints(module_).activate(attention_, token.data(), surface);
    }
}

void* WaylandAttention::Surface() const
{
    QWindow* window = window_.windowHandle();
    auto* native = QGuiApplication::platformNativeInterface();
    // windowHandle() is null until the widget has a native window, so a window never shown ends
    // here, and Ask then sends no request.
    if (!window || !window->isVisible() || !native)
        return nullptr;
    return native->nativeResourceForWindow("surface", window);
}

} // namespace subnetchat::linux_qt
