#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class QWidget;

namespace subnetchat::linux_qt {

class NotificationWidget;

// Tells screen readers something that they would not see for themselves, without
// anything changing on the screen or the focus moving. Where Qt has announcements
// (6.8 on), a polite one from the given source. Before that, screen readers such as Orca
// 43 read nothing of an announcement or of a list's new rows, but do read a notification
// as it appears: a child of the window with that role, holding the text as a label, one
// pixel large, drawing nothing and in no layout, is shown for a moment. It is hidden before
// each showing, so that a text that comes while the last is still shown is read too.
class ScreenReaderNotice final : public QObject {
    Q_OBJECT

public:
    enum class Way { Announcement, Notification };

    // How long a notification stays shown.
    static constexpr std::chrono::milliseconds ShownFor{2000};

    // source: where an announcement comes from, a child of its window. The way is Qt's
    // announcements where Qt has them at run time.
    explicit ScreenReaderNotice(QWidget& source, Way way = QtAnnounces() ? Way::Announcement : Way::Notification);

    void Say(const QString& text);

    // The notification, once made: nothing when Qt announces.
    [[nodiscard]] QWidget* Notification() const;

    // Whether Qt, at run time, has announcements.
    [[nodiscard]] static bool QtAnnounces();

private:
    void Announce(const QString& text);
    void Notify(const QString& text);

    QWidget& source_;
    Way way_;
    NotificationWidget* notification_ = nullptr; // a child of source's window, made when first needed
    QTimer hide_;
};

} // namespace subnetchat::linux_qt
