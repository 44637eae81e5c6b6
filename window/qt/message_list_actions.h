#pragma once

#include "window/language.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <optional>

class QListView;
class QKeyEvent;
class QMenu;
class QWheelEvent;

namespace subnetchat::linux_qt {

// What the message list does beyond a list's own: it copies its selected rows (Ctrl+C,
// Ctrl+Insert, its context menu), selects them all, and reads sideways by keyboard
// (Left, Right, Home, End) and by wheel (Shift with the wheel, or a tilt wheel). The
// keys mean what they mean on every platform (message_list_keys.h).
class MessageListActions final : public QObject {
    Q_OBJECT

public:
    // For list, its child; the menu speaks the language.
    MessageListActions(QListView* list, Language language);

    // The rows selected, top to bottom, as the clipboard gets them.
    [[nodiscard]] QString SelectedText() const;
    // Nothing selected, the clipboard keeps what it holds.
    void Copy() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool key(QKeyEvent* event);
    bool wheel(QWheelEvent* event);
    // At a place in the viewport, or, from the keyboard, at the current row.
    void showMenu(std::optional<QPoint> at);

    QListView* list_;
    Language language_;
    QPointer<QMenu> menu_;
};

} // namespace subnetchat::linux_qt
