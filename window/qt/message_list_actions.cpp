/*
 * Handles the keys, wheel turns and context menu requests of a list view before the view does,
 * through one event filter set on both the list and its viewport. Keys are turned into
 * platform-neutral values, and CommandForKey chooses the command; what the filter answers decides
 * whether the view still gets the event. Copying by key and copying from the menu end in the same
 * method, which reads the selection afresh each time. Sideways commands and turned wheel events
 * both go to the list's horizontal scroll bar, which holds the position.
 */
#include "window/qt/message_list_actions.h"

#include "window/copied_rows.h"
#include "window/message_list_keys.h"
#include "window/qt/user_language.h"
#include "window/texts.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace subnetchat::linux_qt {

namespace {

// Keys not listed become Other, so CommandForKey cannot tell them apart; a shortcut on a new key
// needs its case here first.
ListKey KeyOf(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return ListKey::Left;
    case Qt::Key_Right:
        return ListKey::Right;
    case Qt::Key_Home:
        return ListKey::Home;
    case Qt::Key_End:
        return ListKey::End;
    case Qt::Key_C:
        return ListKey::C;
    case Qt::Key_Insert:
        return ListKey::Insert;
    case Qt::Key_A:
        return ListKey::A;
    case Qt::Key_F10:
        return ListKey::F10;
    case Qt::Key_Menu:
        return ListKey::Menu;
    default:
        return ListKey::Other;
    }
}

// Meta counts as Alt, and modifiers other than these four are dropped: Home on the keypad, which
// Qt marks with KeypadModifier, is the same as Home elsewhere.
ListModifiers ModifiersOf(Qt::KeyboardModifiers modifiers)
{
    return {.control = modifiers.testFlag(Qt::ControlModifier),
            .shift = modifiers.testFlag(Qt::ShiftModifier),
            .alt = modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::MetaModifier)};
}

} // namespace

MessageListActions::MessageListActions(QListView* list, Language language)
    : QObject(list)
    , list_(list)
    , language_(language)
{
    // Keys reach the list, which has the focus, while wheel events come to its viewport, so the
    // filter has to be on both. As the list's child this object dies with it, which is why list_
    // is used without a null check.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
}

QString MessageListActions::SelectedText() const
{
    const QItemSelectionModel* selections = list_->selectionModel();
    QAbstractItemModel* model = list_->model();
    if (!selections || !model)
        return {};
    // Ranges, in the order they were selected and perhaps overlapping: the rows once each, in the list's order.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : selections->selection()) {
        // Only ranges that cover the column on show, under the list's own root, stand for rows the
        // user sees selected.
        if (range.parent() == list_->rootIndex() && range.left() <= list_->modelColumn()
            && range.right() >= list_->modelColumn())
            ranges.emplace_back(range.top(), range.bottom());
    }
    // Sorted by top row, overlapping ranges can be merged in one pass. With 5-8 and 2-6 selected,
    // the order becomes 2-6, 5-8: the first gives rows 2 to 6 and sets next to 7, and the second
    // then gives only 7 and 8.
    std::sort(ranges.begin(), ranges.end());
    CopiedRows copied("\n");
    int next = 0;
    for (const auto& [top, bottom] : ranges) {
        for (int row = std::max(top, next); row <= bottom; ++row) {
            const QModelIndex index = model->index(row, list_->modelColumn(), list_->rootIndex());
            copied.Add(index.data(Qt::DisplayRole).toString().toStdString());
        }
        // The larger of the two, since a range may lie inside an earlier one: after 0-9, the range
        // 2-3 must leave next at 10, not take it back to 4.
        next = std::max(next, bottom + 1);
    }
    return QString::fromStdString(copied.Text());
}

void MessageListActions::Copy() const
{
    const QItemSelectionModel* selections = list_->selectionModel();
    if (!selections || !selections->hasSelection())
        return;
    QGuiApplication::clipboard()->setText(SelectedText());
}

bool MessageListActions::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // With the filter on two widgets, the test keeps a key press from being acted on twice.
        if (watched == list_)
            return key(static_cast<QKeyEvent*>(event));
        break;
    case QEvent::Wheel:
        if (watched == list_->viewport())
            return wheel(static_cast<QWheelEvent*>(event));
        break;
    case QEvent::ContextMenu: {
        const auto* asked = static_cast<QContextMenuEvent*>(event);
        // A request from the keyboard has no pointer position worth using, so showMenu finds a
        // place itself. Otherwise the position is relative to the widget that got the event, and
        // one from the list is mapped to the viewport, whose coordinates showMenu expects.
        if (asked->reason() == QContextMenuEvent::Keyboard)
            showMenu(std::nullopt);
        else
            showMenu(watched == list_ ? list_->viewport()->mapFrom(list_, asked->pos()) : asked->pos());
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool MessageListActions::key(QKeyEvent* event)
{
    QScrollBar* sideways = list_->horizontalScrollBar();
    switch (CommandForKey(KeyOf(event->key()), ModifiersOf(event->modifiers()))) {
    case ListCommand::None:
        // The desktop's other keys for copying, where it has them; a list's own copy
        // would take the current row, not the selected ones.
        if (event->matches(QKeySequence::Copy))
            Copy();
        // Any other key without a command goes on to the list, which keeps its own handling of it.
        return event->matches(QKeySequence::Copy);
    case ListCommand::StepLeft:
        sideways->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return true;
    case ListCommand::StepRight:
        sideways->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return true;
    case ListCommand::PageLeft:
        sideways->triggerAction(QAbstractSlider::SliderPageStepSub);
        return true;
    case ListCommand::PageRight:
        sideways->triggerAction(QAbstractSlider::SliderPageStepAdd);
        return true;
    case ListCommand::ToRowStart:
        sideways->triggerAction(QAbstractSlider::SliderToMinimum);
        return true;
    case ListCommand::ToRowEnd:
        sideways->triggerAction(QAbstractSlider::SliderToMaximum);
        return true;
    case ListCommand::Copy:
        Copy();
        return true;
    case ListCommand::SelectAll:
        list_->selectAll();
        return true;
    case ListCommand::ContextMenu:
        showMenu(std::nullopt);
        return true;
    }
    return false;
}

bool MessageListActions::wheel(QWheelEvent* event)
{
    // Shift turns the wheel sideways, as in other programs, a step a notch rather than
    // the page Shift would mean to a scroll bar; the wheel down reads on to the right, as
    // a tilt to the right does.
    if (!event->modifiers().testFlag(Qt::ShiftModifier))
        return false;
    const QPoint angle = event->angleDelta();
    const QPoint pixels = event->pixelDelta();
    // The axis turned further decides: a notch down with Shift, (0, -120), becomes (-120, 0),
    // while a tilt of (-120, 0) stays as it is. The pixel delta is taken from the same axis.
    const bool vertical = std::abs(angle.y()) > std::abs(angle.x());
    QWheelEvent turned(event->position(), event->globalPosition(), QPoint(vertical ? pixels.y() : pixels.x(), 0),
                       QPoint(vertical ? angle.y() : angle.x(), 0), event->buttons(),
                       event->modifiers() & ~Qt::ShiftModifier, event->phase(), event->inverted(), event->source(),
                       event->pointingDevice());
    // sendEvent delivers before it returns, so the event can live on the stack.
    QCoreApplication::sendEvent(list_->horizontalScrollBar(), &turned);
    event->accept();
    return true;
}

void MessageListActions::showMenu(std::optional<QPoint> at)
{
    // The menu deletes itself on closing, and the QPointer is then null again, so nothing has to
    // reset it.
    if (menu_)
        return; // the one on show
    QWidget* viewport = list_->viewport();
    if (!at) {
        // Below the current row's start, as much of it as is in view; else the list's corner.
        const QRect row = list_->visualRect(list_->currentIndex()).intersected(viewport->rect());
        at = row.isEmpty() ? viewport->rect().topLeft() : row.bottomLeft();
    }
    auto* menu = new QMenu(list_);
    menu->setObjectName(QStringLiteral("messageListMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // In the language's direction, whatever the list's.
    menu->setLayoutDirection(DirectionOf(language_));
    const QItemSelectionModel* selections = list_->selectionModel();
    // With this object as the receiver, the action calls the same Copy as the keys do.
    QAction* copy = menu->addAction(QString::fromStdString(Say(language_, TextId::CopyRows)), this,
                                    &MessageListActions::Copy);
    copy->setShortcuts(QKeySequence::Copy);
    // Both actions are enabled or not by the state at the time of opening; Copy checks the
    // selection again when it runs.
    copy->setEnabled(selections && selections->hasSelection());
    QAction* all = menu->addAction(QString::fromStdString(Say(language_, TextId::SelectAllRows)), list_,
                                   &QAbstractItemView::selectAll);
    all->setShortcuts(QKeySequence::SelectAll);
    all->setEnabled(list_->model() && list_->model()->rowCount(list_->rootIndex()) > 0);
    menu_ = menu;
    // popup returns at once, while the menu is still open, so the menu must be on the heap and in
    // menu_ by now.
    menu->popup(viewport->mapToGlobal(*at));
}

} // namespace subnetchat::linux_qt
