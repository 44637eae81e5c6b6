/*
 * Shows a one-column list of equally high text rows, placing them by arithmetic: a row's top is
 * its number times the row height, less the vertical offset, and the same sum run backwards turns
 * a point into a row. Insertions and layouts first measure rows, which sets the height and
 * greatest width that painting, hit testing and the scroll bars then work from. Lines go into the
 * model, whose signals bring the view, and assistive technology if active, up to date. Arrivals to
 * be spoken pass through the announcements object, with a one-shot timer for those that must wait.
 */
#include "window/qt/message_list.h"

#include "window/qt/message_list_accessible.h"
#include "window/qt/message_list_actions.h"
#include "window/qt/memory_limit.h"
#include "window/qt/message_list_model.h"
#include "window/qt/screen_reader_notice.h"
#include "window/shown_line.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QHoverEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStylePainter>
#include <QtMath>

#include <algorithm>
#include <climits>

namespace subnetchat::linux_qt {

// The computer's own budget is worked out only when none is given. The optional is tested, not its
// number, so a given budget of 0 is passed on as 0.
MessageList::MessageList(QWidget* parent, Language language, std::optional<std::uint64_t> budgetBytes)
    : QListView(parent)
    , model_(new MessageListModel(language, budgetBytes ? *budgetBytes : ListBudgetHere(), this))
    , announcements_(language)
    , notice_(new ScreenReaderNotice(*this))
{
    // Once for the process: the factory is installed only if not yet there.
    QAccessible::installFactory(&MessageListAccessible::Make);
    // The view connects its own slots in here, and Qt runs slots in the order they were connected.
    // The two connections below must therefore stay after this call.
    setModel(model_);
    // After the view's own handlers, which tell accessibility of the model's change.
    connect(model_, &QAbstractItemModel::rowsInserted, this, &MessageList::tellRowsListed);
    connect(model_, &MessageListModel::linesRemoved, this, &MessageList::tellLinesRemoved);
    announceLater_.setSingleShot(true);
    connect(&announceLater_, &QTimer::timeout, this, &MessageList::announceWaiting);
    // An interval of 0 fires once control is back in the event loop, so after the focus event that
    // started the timer has been fully handled.
    tellRow_.setSingleShot(true);
    tellRow_.setInterval(0);
    connect(&tellRow_, &QTimer::timeout, this, &MessageList::tellCurrentRow);
    setUniformItemSizes(true);
    setEditTriggers(NoEditTriggers);
    // Rows are selected to be copied: one, a run of them, or all.
    setSelectionMode(ExtendedSelection);
    new MessageListActions(this, language);
    // Every row is as wide as the widest: nothing is cut short, and a row drawn a pixel
    // wider than its measure goes on into its margin.
    setTextElideMode(Qt::ElideNone);
}

void MessageList::AddItem(std::string_view utf8, std::uint32_t sender)
{
    model_->AddItem(utf8, sender);
}

// Listed either gives text to say now or gives nothing. In the second case a timer already running
// is left to do its work; otherwise announceWaiting looks for what is due and sets the timer.
// While accessibility is inactive the line is not even passed to the announcements object.
void MessageList::AnnounceArrival(std::string_view utf8)
{
    if (!QAccessible::isActive())
        return;
    if (const auto said = announcements_.Listed(utf8, ArrivalAnnouncements::Clock::now()))
        announce(*said);
    else if (!announceLater_.isActive())
        announceWaiting();
}

// Runs from the timer and from AnnounceArrival. It says what is due, then sets the timer for what
// comes next; with nothing to come the timer stays idle until another arrival starts it.
void MessageList::announceWaiting()
{
    const auto now = ArrivalAnnouncements::Clock::now();
    if (const auto said = announcements_.Due(now))
        announce(*said);
    // Rounded up to whole milliseconds so that the timer is not set short: 10.2 ms left becomes
    // 11, where cutting off the fraction would ask for 10.
    if (const auto due = announcements_.NextDue())
        announceLater_.start(std::chrono::ceil<std::chrono::milliseconds>(*due - now));
}

void MessageList::announce(const std::string& utf8)
{
    // As the row shows it, its control characters as their marks.
    notice_->Say(QString::fromStdString(ShownLine(utf8)));
}

int MessageList::count() const
{
    return model_->count();
}

QString MessageList::item(int row) const
{
    return model_->text(row);
}

int MessageList::rows() const
{
    return model_->rowCount();
}

// At least 1, because rowAt, scrollTo and moveCursor divide by it, while rowHeight_ is 0 before
// the first measuring and whenever the list is empty.
int MessageList::rowHeight() const
{
    return std::max(1, rowHeight_);
}

int MessageList::itemWidth() const
{
    // As wide as the viewport, or as the widest row if wider.
    return std::max(widest_, viewport()->width());
}

// Turns a viewport y into a row: with rows 20 high and an offset of 100, y 30 gives 130 / 20, row
// 6. The answer may lie past the last row, so callers must check it against rows().
int MessageList::rowAt(int y) const
{
    const qint64 content = qint64(y) + verticalOffset();
    // Tested before dividing, since integer division rounds towards zero and would turn -5 into
    // row 0.
    if (content < 0)
        return -1;
    return int(std::min<qint64>(content / rowHeight(), INT_MAX));
}

// The part of rows first to last, both included, that matters to the viewport. With rows 20 high,
// an offset of 100 and a viewport 200 high, rows 0 to 1000 give top -20 and bottom 220. Rows 0 to
// 2 give top -20 and bottom -40, so an empty rectangle.
QRect MessageList::rowsRect(int first, int last) const
{
    const qint64 h = rowHeight();
    // Clamped to just beyond the viewport, so that far rows cannot overflow.
    const qint64 top = std::max<qint64>(qint64(first) * h - verticalOffset(), -h);
    const qint64 bottom = std::min<qint64>((qint64(last) + 1) * h - verticalOffset(), viewport()->height() + h);
    if (bottom <= top)
        return {};
    return QRect(-horizontalOffset(), int(top), itemWidth(), int(bottom - top));
}

// The last row always goes through its delegate, for the height and its own width; rows from first
// up to it go there only if they may be wider than widest_. That width only grows until the font
// or style changes or the list empties, so removing the widest row does not narrow the others.
void MessageList::measureRows(int first)
{
    const int n = rows();
    if (n == 0) {
        rowHeight_ = widest_ = 0;
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // An empty widths_ means changeEvent dropped it or nothing was measured yet. In either case,
    // as with another font, the old widths are worthless and first is set back to 0.
    if (!widths_ || widths_->Font() != option.font) {
        // Every row again, in this font and style.
        widths_.emplace(option.font);
        // The style's width for a one-letter item, less the letter's own estimated width, is what
        // a row adds around its text. If the style says 15 and the estimate is 6.4, rounded up to
        // 7, the margins are 8.
        QStyleOptionViewItem probe = option;
        probe.text = QStringLiteral("x");
        probe.features |= QStyleOptionViewItem::HasDisplay;
        rowMargins_ = style()->sizeFromContents(QStyle::CT_ItemViewItem, &probe, {}, this).width()
                      - qCeil(widths_->Estimate("x"));
        widest_ = 0;
        lastMeasured_.clear();
        first = 0;
    }
    // Every row as high as the last, as uniformItemSizes asks, and as QListView does.
    const QModelIndex last = model_->index(n - 1, modelColumn(), rootIndex());
    if (QAbstractItemDelegate* delegate = itemDelegateForIndex(last)) {
        const QSize size = delegate->sizeHint(option, last);
        rowHeight_ = size.height();
        widest_ = std::max(widest_, size.width());
    }
    std::string joined;
    for (int row = first; row < n - 1; ++row) {
        const std::string_view line = model_->bytes(row, joined);
        // A cheap estimate spares most delegate calls: 240.3 rounds up to 241, and with margins of
        // 8 makes 249, which cannot widen a list already 250 wide. This holds only while the
        // estimate does not fall short of the real width; otherwise a wide row would be passed
        // over and could not be scrolled to its end.
        if (qCeil(widths_->Estimate(line)) + rowMargins_ <= widest_ || line == lastMeasured_)
            continue;
        const QModelIndex index = model_->index(row, modelColumn(), rootIndex());
        if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index))
            widest_ = std::max(widest_, delegate->sizeHint(option, index).width());
        lastMeasured_.assign(line);
    }
}

// Unlike rowsRect, this is not cut to the viewport: a row scrolled away still gets its true place,
// above or below. With rows 20 high and an offset of 50, row 3 has its top at 10. An index of
// another model, parent or column gets an empty rectangle.
QRect MessageList::visualRect(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != model_ || index.parent() != rootIndex()
        || index.column() != modelColumn() || index.row() >= rows())
        return {};
    const int h = rowHeight();
    return QRect(-horizontalOffset(), int(qint64(index.row()) * h - verticalOffset()), itemWidth(), h);
}

// Moves the vertical bar only; the sideways position stays as it is.
void MessageList::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    if (!index.isValid() || index.row() >= rows())
        return;
    QScrollBar* bar = verticalScrollBar();
    const int h = rowHeight();
    const int row = index.row();
    const int height = viewport()->height();
    // Here the bar counts rows, not pixels. With a page of 10 and row 5 at the top, making row 20
    // visible gives 20 - 10 + 1 = 11, so that rows 11 to 20 show. A target outside the bar's
    // range, such as -9 for row 0 at the bottom, is bounded by setValue.
    if (verticalScrollMode() == ScrollPerItem) {
        const int page = std::max(1, height / h);
        const int first = bar->value();
        int target = first;
        switch (hint) {
        case PositionAtTop:
            target = row;
            break;
        case PositionAtBottom:
            target = row - page + 1;
            break;
        case PositionAtCenter:
            target = row - page / 2;
            break;
        case EnsureVisible:
            if (row < first)
                target = row;
            else if (row >= first + page)
                target = row - page + 1;
            break;
        }
        bar->setValue(target);
        return;
    }
    // Here the bar counts pixels. With rows 20 high and a viewport of 200 at 0, row 20 begins at
    // 400 and ends at 420, so making it visible gives 420 - 200 = 220.
    const qint64 top = qint64(row) * h;
    const qint64 value = bar->value();
    qint64 target = value;
    switch (hint) {
    case PositionAtTop:
        target = top;
        break;
    case PositionAtBottom:
        target = top + h - height;
        break;
    case PositionAtCenter:
        target = top - (height - h) / 2;
        break;
    case EnsureVisible:
        if (top < value)
            target = top;
        else if (top + h > value + height)
            target = top + h - height;
        break;
    }
    // Bounded while still 64 bits wide: cast first, a far row's position could wrap round to a
    // wrong value.
    bar->setValue(int(std::clamp<qint64>(target, 0, INT_MAX)));
}

QModelIndex MessageList::indexAt(const QPoint& point) const
{
    const int x = point.x() + horizontalOffset();
    const int row = rowAt(point.y());
    if (row < 0 || row >= rows() || x < 0 || x >= itemWidth())
        return {};
    return model_->index(row, modelColumn(), rootIndex());
}

// Passing rows() as the first unmeasured row leaves only the last row to measure, unless the font
// or style changed, when measureRows starts again from 0. It must come before the base's layout,
// which updates the scroll bars from these measures.
void MessageList::doItemsLayout()
{
    measureRows(rows());
    QAbstractItemView::doItemsLayout(); // not QListView's: no per-row layout to redo
}

// The old height and width are taken before measuring, so that the comparison afterwards can tell
// whether every row changed or only the new ones need painting. The scroll bars are updated before
// rowsRect is asked, since it reads their offsets.
void MessageList::rowsInserted(const QModelIndex& parent, int start, int end)
{
    if (parent == rootIndex()) {
        const int height = rowHeight();
        const int width = itemWidth();
        measureRows(start);
        updateGeometries();
        if (rowHeight() != height || itemWidth() != width)
            viewport()->update(); // every row has moved or widened
        else if (const QRect shown = rowsRect(start, end).intersected(viewport()->rect()); !shown.isEmpty())
            viewport()->update(shown);
    }
    QAbstractItemView::rowsInserted(parent, start, end);
}

void MessageList::tellRowsListed(const QModelIndex& parent, int first, int last)
{
    // Each new item, as assistive technology expects of a list (on AT-SPI,
    // children-changed); of a flood's many in one frame, the last few.
    if (!QAccessible::isActive() || parent != rootIndex())
        return;
    // An insertion of rows 0 to 99 is told from row 36 on, 64 events in all.
    for (int row = std::max(first, last - MaxRowsTold + 1); row <= last; ++row) {
        QAccessibleEvent event(this, QAccessible::ObjectCreated);
        event.setChild(row);
        QAccessible::updateAccessibility(&event);
    }
}

void MessageList::tellLinesRemoved(const std::vector<int>& made, const std::vector<int>& grown)
{
    // As of any change: a row of the program's own is new where lines went, or says more.
    if (!QAccessible::isActive())
        return;
    std::string joined;
    for (const int row : made) {
        QAccessibleEvent event(this, QAccessible::ObjectCreated);
        event.setChild(row);
        QAccessible::updateAccessibility(&event);
        AnnounceArrival(model_->bytes(row, joined)); // spoken as a line from elsewhere is
    }
    for (const int row : grown) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        event.setChild(row);
        QAccessible::updateAccessibility(&event);
    }
}

// A style change can leave the font as it was, which the font comparison in measureRows would not
// notice, so the widths are dropped here. That is done before the base handler, which may lay the
// list out at once.
void MessageList::changeEvent(QEvent* event)
{
    // The rows are measured again at the next layout, which these ask for.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        widths_.reset();
    QListView::changeEvent(event);
}

void MessageList::focusInEvent(QFocusEvent* event)
{
    // Every reason but the mouse counts, so a shortcut or the window becoming active does too. A
    // click chooses its own row.
    const bool fromKeys = event->reason() != Qt::MouseFocusReason;
    // Holds back the Focus event that currentChanged would send, both for the row set here and for
    // one the base handler may set. It must be cleared again before returning, or later moves
    // would go untold.
    focusArriving_ = true;
    // With no row chosen, the newest rather than Qt's first, scrolled to as any current
    // row is: the first Up goes to the one before it.
    if (fromKeys && !currentIndex().isValid() && rows() > 0 && selectionModel())
        selectionModel()->setCurrentIndex(model_->index(rows() - 1, modelColumn(), rootIndex()),
                                          QItemSelectionModel::NoUpdate);
    QListView::focusInEvent(event);
    focusArriving_ = false;
    // Qt tells screen readers of the list itself once this returns, and they then read
    // the list only: the row is told after that.
    if (fromKeys && QAccessible::isActive())
        tellRow_.start();
}

// Checked afresh, because between the timer's start and this call the focus may have moved on or
// the current row may have gone.
void MessageList::tellCurrentRow()
{
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid())
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(current.row());
    QAccessible::updateAccessibility(&event);
}

void MessageList::paintEvent(QPaintEvent* event)
{
    const int n = rows();
    if (n == 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QStylePainter painter(viewport());

    const QRect area = event->rect();
    // Only rows touching the damaged area are drawn. With rows 20 high and an offset of 100, an
    // area from y 0 to 199 gives rows 5 to 14, however long the list is.
    const int first = std::max(0, rowAt(area.top()));
    const int last = std::min(n - 1, rowAt(area.bottom()));
    const QModelIndex current = currentIndex();
    const QItemSelectionModel* selections = selectionModel();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = (state & QStyle::State_Enabled) != 0;
    const bool alternate = alternatingRowColors();

    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model_->index(row, modelColumn(), rootIndex());
        option.rect = visualRect(index);
        // One option serves every row, so whatever a row may set has to be put back here or set
        // both ways below; otherwise one row's selection or focus would show on the rows after it.
        option.state = state;
        if (selections && selections->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool itemEnabled = (model_->flags(index) & Qt::ItemIsEnabled) != 0;
            option.state.setFlag(QStyle::State_Enabled, itemEnabled);
            option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && current == index) {
            option.state |= QStyle::State_HasFocus;
            if (this->state() == EditingState)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, row == hoverRow_);
        if (alternate) {
            option.features.setFlag(QStyleOptionViewItem::Alternate, (row & 1) != 0);
            const QStyle::State itemState = option.state;
            // The striped background is drawn without the selected state, which is then put back
            // for the delegate to draw.
            option.state &= ~QStyle::State_Selected;
            painter.drawPrimitive(QStyle::PE_PanelItemViewRow, option);
            option.state = itemState;
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

// Keeps hoverRow_ for paintEvent, -1 standing for no row. The event goes on to the base handler in
// every case.
bool MessageList::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const QModelIndex under = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        hoverRow_ = under.isValid() ? under.row() : -1;
        break;
    }
    case QEvent::HoverLeave:
    case QEvent::Leave:
        hoverRow_ = -1;
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

// With per-item scrolling dy comes in rows and must become pixels: 3 rows of 20 are 60. Areas
// still waiting to be painted are shifted too, or they would be repainted in their old place.
void MessageList::scrollContentsBy(int dx, int dy)
{
    if (verticalScrollMode() == ScrollPerItem)
        dy *= rowHeight();
    scrollDirtyRegion(dx, dy);
    viewport()->scroll(dx, dy);
}

void MessageList::updateGeometries()
{
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const int n = rows();
    const QSize area = viewport()->size();
    // Tests the field itself, as rowHeight() is never below 1 and would hide that nothing has been
    // measured.
    if (n == 0 || rowHeight_ <= 0) {
        vertical->setRange(0, 0);
        horizontal->setRange(0, 0);
    } else {
        const int h = rowHeight();
        if (verticalScrollMode() == ScrollPerItem) {
            const int page = std::max(1, area.height() / h);
            vertical->setSingleStep(1);
            vertical->setPageStep(page);
            // The highest value is the first row of the last full page: 100 rows with 10 to a page
            // give 90, showing rows 90 to 99.
            vertical->setRange(0, std::max(0, n - page));
        } else {
            const qint64 beyond = qint64(n) * h - area.height();
            vertical->setSingleStep(h);
            vertical->setPageStep(area.height());
            vertical->setRange(0, int(std::clamp<qint64>(beyond, 0, INT_MAX)));
        }
        // Sideways by a character, as a line is read.
        horizontal->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
        horizontal->setPageStep(area.width());
        horizontal->setRange(0, std::max(0, widest_ - area.width()));
    }
    QAbstractItemView::updateGeometries();
}

int MessageList::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

// Gives pixels in both scroll modes, so that the placing code needs no case for either: per item,
// a bar at 5 with rows 20 high gives 100.
int MessageList::verticalOffset() const
{
    const int value = verticalScrollBar()->value();
    return verticalScrollMode() == ScrollPerItem ? int(std::min<qint64>(qint64(value) * rowHeight(), INT_MAX)) : value;
}

// Only works out the target; making it current and selecting it is the base's part. With no
// current row now is -1, so Down leads to row 0 and, with a page of 10, Page Down to row 10. The
// clamp at the end keeps Up on the first row and Down on the last where they are.
QModelIndex MessageList::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int n = rows();
    if (n == 0)
        return {};
    const QModelIndex current = currentIndex();
    const int now = current.isValid() ? current.row() : -1;
    const int page = std::max(1, viewport()->height() / rowHeight());
    int row = now;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row = now < 0 ? 0 : now - 1;
        break;
    case MoveDown:
    case MoveNext:
        row = now + 1;
        break;
    case MovePageUp:
        row = now - page;
        break;
    case MovePageDown:
        row = now < 0 ? page : now + page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = n - 1;
        break;
    case MoveLeft:
    case MoveRight:
        return current; // one column: nothing beside
    }
    return model_->index(std::clamp(row, 0, n - 1), modelColumn(), rootIndex());
}

// The rectangle may have been dragged upwards or leftwards, hence normalized. An area that meets
// no row still passes an empty selection on, so that a command which clears can clear the old one.
void MessageList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    QItemSelectionModel* selections = selectionModel();
    if (!selections)
        return;
    const QRect area = rect.normalized();
    const int n = rows();
    const int first = std::max(0, rowAt(area.top()));
    const int last = std::min(n - 1, rowAt(area.bottom()));
    const int left = -horizontalOffset();
    QItemSelection selection;
    if (n > 0 && first <= last && area.right() >= left && area.left() < left + itemWidth())
        selection.select(model_->index(first, modelColumn(), rootIndex()), model_->index(last, modelColumn(), rootIndex()));
    selections->select(selection, command);
}

QRegion MessageList::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || range.left() > modelColumn() || range.right() < modelColumn())
            continue;
        region += rowsRect(range.top(), range.bottom());
    }
    return region;
}

// Calls QAbstractItemView's handler, not QListView's, and sends the Focus event itself. While the
// focus is arriving it sends none, as tellCurrentRow does so afterwards.
void MessageList::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    if (QAccessible::isActive() && current.isValid() && !focusArriving_) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

// Only the top row of the first range on each side is told: selecting rows 3 to 9 in one go
// reports row 3.
void MessageList::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (QAccessible::isActive()) {
        if (const QModelIndex added = selected.isEmpty() ? QModelIndex() : QModelIndex(selected.first().topLeft()); added.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionAdd);
            event.setChild(added.row());
            QAccessible::updateAccessibility(&event);
        }
        if (const QModelIndex removed = deselected.isEmpty() ? QModelIndex() : QModelIndex(deselected.first().topLeft());
            removed.isValid()) {
            QAccessibleEvent event(this, QAccessible::SelectionRemove);
            event.setChild(removed.row());
            QAccessible::updateAccessibility(&event);
        }
    }
    QAbstractItemView::selectionChanged(selected, deselected);
}

QSize MessageList::viewportSizeHint() const
{
    return QAbstractItemView::viewportSizeHint();
}

} // namespace subnetchat::linux_qt
