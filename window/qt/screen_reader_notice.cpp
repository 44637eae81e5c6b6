#include "window/qt/screen_reader_notice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLibraryInfo>
#include <QVersionNumber>
#include <QWidget>

namespace subnetchat::linux_qt {

namespace {

// Draws nothing, takes no key and no click: only screen readers know of it.
void Unseen(QWidget& widget)
{
    widget.setFocusPolicy(Qt::NoFocus);
    widget.setAttribute(Qt::WA_TransparentForMouseEvents);
    widget.setGeometry(0, 0, 1, 1);
}

} // namespace

// The text, as a label: Orca reads it after "notification", and keeps it in its list of
// notifications, which it fills from a notification's labels only.
class NotificationText final : public QWidget {
    Q_OBJECT

public:
    explicit NotificationText(QWidget* notification)
        : QWidget(notification)
    {
        Unseen(*this);
    }
};

class NotificationWidget final : public QWidget {
    Q_OBJECT

public:
    explicit NotificationWidget(QWidget* window)
        : QWidget(window)
        , text_(new NotificationText(this))
    {
        setObjectName(QStringLiteral("screenReaderNotice"));
        Unseen(*this);
        hide();
    }

    void SetText(const QString& text) { text_->setAccessibleName(text); }

private:
    NotificationText* text_;
};

namespace {

QAccessibleInterface* NotificationInterface(const QString&, QObject* object)
{
    if (auto* widget = qobject_cast<NotificationWidget*>(object))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    if (auto* widget = qobject_cast<NotificationText*>(object))
        return new QAccessibleWidget(widget, QAccessible::StaticText);
    return nullptr;
}

} // namespace

ScreenReaderNotice::ScreenReaderNotice(QWidget& source, Way way)
    : QObject(&source)
    , source_(source)
    , way_(way)
{
    hide_.setSingleShot(true);
    hide_.setInterval(ShownFor);
    connect(&hide_, &QTimer::timeout, this, [this] {
        if (notification_)
            notification_->hide();
    });
}

QWidget* ScreenReaderNotice::Notification() const
{
    return notification_;
}

bool ScreenReaderNotice::QtAnnounces()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    return QLibraryInfo::version() >= QVersionNumber(6, 8);
#else
    return false; // built without them, whatever Qt it runs on
#endif
}

void ScreenReaderNotice::Say(const QString& text)
{
    if (!QAccessible::isActive())
        return;
    if (way_ == Way::Announcement)
        Announce(text);
    else
        Notify(text);
}

void ScreenReaderNotice::Announce([[maybe_unused]] const QString& text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(&source_, text);
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#else
    Notify(text);
#endif
}

void ScreenReaderNotice::Notify(const QString& text)
{
    if (!notification_) {
        QAccessible::installFactory(&NotificationInterface); // once: Qt keeps each factory once
        notification_ = new NotificationWidget(source_.window());
    }
    notification_->hide();
    notification_->SetText(text);
    notification_->lower(); // beneath the controls, should a style ever draw it
    notification_->show();
    hide_.start();
}

} // namespace subnetchat::linux_qt

#include "screen_reader_notice.moc"
