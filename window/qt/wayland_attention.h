#pragma once

#include <QLibrary>
#include <QObject>
#include <QTimer>

class QWidget;
struct subnetchat_attention;

namespace subnetchat::linux_qt {

// Asks a Wayland compositor to mark a window that wants attention, through
// xdg-activation-v1, where Qt's Wayland plugin does not do so itself for QWindow::alert
// (before Qt 6.8). The mark is the compositor's: GNOME and KDE show the window as
// needing attention, and never give it the focus or raise it for this token. On X11,
// and where Qt asks itself, it does nothing and loads nothing.
class WaylandAttention final : public QObject {
    Q_OBJECT

public:
    explicit WaylandAttention(QWidget& window);
    ~WaylandAttention() override;

    void Ask();

private:
    bool Open();
    void Poll();
    [[nodiscard]] void* Surface() const;

    QWidget& window_;
    QLibrary module_;
    subnetchat_attention* attention_ = nullptr;
    bool tried_ = false;
    int polls_ = 0;
    QTimer poll_;
};

} // namespace subnetchat::linux_qt
