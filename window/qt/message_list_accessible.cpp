/*
 * Presents the list to assistive technology, making an object for a row only when one is asked
 * for. Row objects are found through a map from row number to the id Qt registered them under, and
 * once the map is full the least used are forgotten. Each object also holds its own row number, so
 * map and objects must be renumbered together. Removals are queued and applied by settle(), which
 * looking up a child and a row's own validity check run first; insertions settle the queue and
 * then renumber at once.
 */
#include "window/qt/message_list_accessible.h"

#include "window/qt/message_list.h"

#include <QListView>
#include <QItemSelectionModel>

#include <algorithm>
#include <vector>

namespace subnetchat::linux_qt {

namespace {

// One row of the list: what it says, where it is, whether it is chosen.
class MessageRowAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    MessageRowAccessible(QListView* view, int at)
        : view_(view)
        , row(at)
    {
    }

    // A row is no QObject, so Qt finds it only by the id that child() registers it under.
    [[nodiscard]] QObject* object() const override { return nullptr; }
    // More than a test: settling the list may change row, so row should be read after this call,
    // not before it.
    [[nodiscard]] bool isValid() const override
    {
        if (!view_)
            return false;
        if (const auto* list = dynamic_cast<const MessageListAccessible*>(QAccessible::queryAccessibleInterface(view_.data())))
            list->settle(); // rows removed are told first, the rows after them moved later
        return view_->model() && row >= 0 && row < view_->model()->rowCount(view_->rootIndex());
    }
    [[nodiscard]] QAccessibleInterface* parent() const override
    {
        return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::ListItem; }

    // A name given through the accessible text role wins, and the displayed text stands in when
    // that is empty. Text is read from the model at each call, so a row whose text has changed
    // needs no update here.
    [[nodiscard]] QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        const QModelIndex at = index();
        switch (kind) {
        case QAccessible::Name: {
            const QString name = at.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? at.data(Qt::DisplayRole).toString() : name;
        }
        case QAccessible::Description:
            return at.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    [[nodiscard]] QRect rect() const override
    {
        if (!isValid())
            return {};
        QRect shown = view_->visualRect(index());
        if (!shown.isNull())
            shown.translate(view_->viewport()->mapToGlobal(QPoint(0, 0)));
        return shown;
    }

    // A row outside the viewport is still valid and only marked offscreen; both rectangles are in
    // screen coordinates when compared. Focused means the view's current row, whether or not the
    // list itself has the keyboard focus.
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        const QModelIndex at = index();
        const QRect shown(view_->viewport()->mapToGlobal(QPoint(0, 0)), view_->viewport()->size());
        if (!shown.intersects(rect()))
            state.invisible = state.offscreen = true;
        if (const QItemSelectionModel* selections = view_->selectionModel()) {
            state.selected = selections->isSelected(at);
            state.focused = selections->currentIndex() == at;
        }
        if ((at.flags() & Qt::ItemIsSelectable) != 0) {
            state.selectable = state.focusable = true;
            state.multiSelectable = view_->selectionMode() == QAbstractItemView::MultiSelection;
            state.extSelectable = view_->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast is needed because the class has two bases: the table cell part lies at another
        // address than the object, and a plain this turned into void* would be read wrongly.
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    [[nodiscard]] bool isSelected() const override
    {
        return isValid() && view_->selectionModel() && view_->selectionModel()->isSelected(index());
    }
    [[nodiscard]] QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    [[nodiscard]] QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    [[nodiscard]] int columnIndex() const override { return 0; }
    [[nodiscard]] int rowIndex() const override
    {
        (void)isValid(); // which moves it past rows just removed
        return row;
    }
    [[nodiscard]] int columnExtent() const override { return 1; }
    [[nodiscard]] int rowExtent() const override { return 1; }
    [[nodiscard]] QAccessibleInterface* table() const override { return parent(); }

    [[nodiscard]] const QListView* view() const { return view_.data(); }

private:
    // Call only after isValid(), which makes sure that the view and its model exist and brings row
    // up to date.
    [[nodiscard]] QModelIndex index() const
    {
        return view_->model()->index(row, view_->modelColumn(), view_->rootIndex());
    }

    // Becomes null when the view is destroyed, which isValid() and parent() test for.
    QPointer<QListView> view_;

public:
    int row; // moved by the list as rows come and go before it
};

} // namespace

MessageListAccessible::MessageListAccessible(QListView* view)
    : QAccessibleWidget(view, QAccessible::List)
{
}

// Registered interfaces belong to Qt's registry and are deleted through their ids. forget() would
// not do here, as it erases from the map this loop is walking.
MessageListAccessible::~MessageListAccessible()
{
    for (const auto& [row, kept] : rows_)
        QAccessible::deleteAccessibleInterface(kept.id);
}

// Qt may ask with the names of an object's base classes too, so only the list's own class name is
// accepted. A null answer leaves the object to other factories.
QAccessibleInterface* MessageListAccessible::Make(const QString& className, QObject* object)
{
    if (className != QLatin1String(MessageList::staticMetaObject.className()))
        return nullptr;
    auto* view = qobject_cast<QListView*>(object);
    return view ? new MessageListAccessible(view) : nullptr;
}

QListView* MessageListAccessible::view() const
{
    return static_cast<QListView*>(widget());
}

QAccessible::Role MessageListAccessible::role() const
{
    return QAccessible::List;
}

// Asks the model itself, so the count is right even while removals are still queued in
// pendingRemoved_.
int MessageListAccessible::rowCount() const
{
    const QListView* list = view();
    return list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
}

int MessageListAccessible::childCount() const
{
    return rowCount();
}

// Settles first, since index counts rows as they are now while the map's keys may still be
// numbered from before a removal. Each use stamps the entry from a rising counter, by which
// forgetLeastUsed tells old from new.
QAccessibleInterface* MessageListAccessible::child(int index) const
{
    settle();
    if (index < 0 || index >= rowCount())
        return nullptr;
    if (const auto found = rows_.find(index); found != rows_.end()) {
        found->second.used = ++uses_;
        // Qt may no longer know the id; the stale entry is then dropped and a new object made
        // below.
        if (QAccessibleInterface* row = QAccessible::accessibleInterface(found->second.id))
            return row;
        rows_.erase(found);
    }
    // Room is made before the new row is added, so the row about to be returned cannot be among
    // those forgotten.
    if (int(rows_.size()) >= RowsKept)
        forgetLeastUsed();
    auto* row = new MessageRowAccessible(view(), index);
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(row);
    rows_.emplace(index, Kept{id, ++uses_});
    return row;
}

// The current row is left out of the choice, so its object outlives the cut however long ago it
// was used. The candidates are copied to a list first because forget() changes the map.
void MessageListAccessible::forgetLeastUsed() const
{
    // The least used half at once, so that forgetting costs little a row.
    const QModelIndex current = view()->currentIndex();
    std::vector<std::pair<std::uint64_t, int>> byUse;
    byUse.reserve(rows_.size());
    for (const auto& [row, kept] : rows_) {
        if (!current.isValid() || row != current.row())
            byUse.emplace_back(kept.used, row);
    }
    const auto half = byUse.begin() + std::ptrdiff_t(byUse.size() / 2);
    // Puts the lower stamps in front without sorting the whole: of 7 candidates the 3 used longest
    // ago go, and a single candidate is kept.
    std::nth_element(byUse.begin(), half, byUse.end());
    for (auto it = byUse.begin(); it != half; ++it)
        forget(it->second);
}

// The entry leaves the map before the object is deleted, so no lookup can meet an id whose object
// is gone. The id is copied out first, as erasing invalidates found.
void MessageListAccessible::forget(int row) const
{
    const auto found = rows_.find(row);
    if (found == rows_.end())
        return;
    const QAccessible::Id id = found->second.id;
    rows_.erase(found);
    QAccessible::deleteAccessibleInterface(id);
}

// Gives -1 for an object that is not a message row, or is a row of another view. The number is
// read after isValid(), in its settled form.
int MessageListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    settle();
    const auto* row = dynamic_cast<const MessageRowAccessible*>(child);
    return row && row->view() == view() && row->isValid() ? row->row : -1;
}

// The point comes in screen coordinates. Where indexAt finds no row, as below the last one, there
// is no child.
QAccessibleInterface* MessageListAccessible::childAt(int x, int y) const
{
    const QListView* list = view();
    const QModelIndex at = list->indexAt(list->viewport()->mapFromGlobal(QPoint(x, y)));
    return at.isValid() ? child(at.row()) : nullptr;
}

QAccessibleInterface* MessageListAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    return current.isValid() ? child(current.row()) : nullptr;
}

void* MessageListAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// The table has one column, so a cell and its row are the same object.
QAccessibleInterface* MessageListAccessible::cellAt(int row, int column) const
{
    return column == 0 ? child(row) : nullptr;
}

// The selection keeps its ranges in no promised order, hence the sort: row 8 chosen first and rows
// 2 to 3 after it come out as 2, 3, 8.
QList<int> MessageListAccessible::selectedRows() const
{
    QList<int> rows;
    if (const QItemSelectionModel* selections = view()->selectionModel()) {
        for (const QItemSelectionRange& range : selections->selection()) {
            if (range.parent() == view()->rootIndex())
                for (int row = range.top(); row <= range.bottom(); ++row)
                    rows.append(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

int MessageListAccessible::selectedRowCount() const
{
    return int(selectedRows().size());
}

int MessageListAccessible::selectedCellCount() const
{
    return selectedRowCount();
}

QList<QAccessibleInterface*> MessageListAccessible::selectedCells() const
{
    QList<QAccessibleInterface*> cells;
    for (const int row : selectedRows())
        if (QAccessibleInterface* cell = child(row))
            cells.append(cell);
    return cells;
}

int MessageListAccessible::selectedColumnCount() const
{
    return isColumnSelected(0) ? 1 : 0;
}

QList<int> MessageListAccessible::selectedColumns() const
{
    return isColumnSelected(0) ? QList<int>{0} : QList<int>{};
}

// Column 0 is the only one shown to assistive technology; it stands for the view's modelColumn(),
// whatever number that has. An empty list counts as not selected.
bool MessageListAccessible::isColumnSelected(int column) const
{
    const QItemSelectionModel* selections = view()->selectionModel();
    return column == 0 && rowCount() > 0 && selections && selections->isColumnSelected(view()->modelColumn(), view()->rootIndex());
}

bool MessageListAccessible::isRowSelected(int row) const
{
    const QItemSelectionModel* selections = view()->selectionModel();
    return selections && selections->isRowSelected(row, view()->rootIndex());
}

// With single selection the row replaces the one chosen before, otherwise it joins those already
// chosen. False means nothing was changed: no such row, no selection model, or a list that allows
// no selection.
bool MessageListAccessible::selectRow(int row)
{
    QListView* list = view();
    QItemSelectionModel* selections = list->selectionModel();
    if (!selections || row < 0 || row >= rowCount() || list->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    const QModelIndex at = list->model()->index(row, list->modelColumn(), list->rootIndex());
    const bool single = list->selectionMode() == QAbstractItemView::SingleSelection;
    selections->select(at, single ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select);
    return true;
}

bool MessageListAccessible::unselectRow(int row)
{
    QListView* list = view();
    QItemSelectionModel* selections = list->selectionModel();
    if (!selections || row < 0 || row >= rowCount())
        return false;
    selections->select(list->model()->index(row, list->modelColumn(), list->rootIndex()), QItemSelectionModel::Deselect);
    return true;
}

bool MessageListAccessible::selectColumn(int)
{
    return false;
}

bool MessageListAccessible::unselectColumn(int)
{
    return false;
}

// Applies the queued removals in one pass over the kept rows. The runs must be numbered as before
// any of them went and must not overlap, which modelChange sees to.
void MessageListAccessible::settle() const
{
    if (pendingRemoved_.empty())
        return;
    std::vector<std::pair<int, int>> runs = std::move(pendingRemoved_);
    // Emptied before any object is deleted below, so that a call back into settle() finds nothing
    // left to do.
    pendingRemoved_.clear();
    std::sort(runs.begin(), runs.end());
    // Entry n is how many rows the first n runs take away. Runs 1 to 1 and 5 to 6 give 0, 1, 3:
    // row 3 lies after one run and becomes 2, row 5 is inside the second and goes, and row 8 lies
    // after both and becomes 5.
    std::vector<int> removedBefore(runs.size() + 1, 0);
    for (std::size_t run = 0; run < runs.size(); ++run)
        removedBefore[run + 1] = removedBefore[run] + runs[run].second - runs[run].first + 1;
    // A fresh map, because a row moved within the old one could land on the number of a row not
    // yet moved.
    std::unordered_map<int, Kept> moved;
    moved.reserve(rows_.size());
    std::vector<QAccessible::Id> gone;
    for (const auto& [row, kept] : rows_) {
        const auto after = std::upper_bound(runs.begin(), runs.end(), row,
                                            [](int r, const std::pair<int, int>& run) { return r < run.first; });
        const auto before = std::size_t(after - runs.begin()); // the runs that begin at the row or above it
        if (before > 0 && row <= runs[before - 1].second) {
            gone.push_back(kept.id);
            continue;
        }
        const int now = row - removedBefore[before];
        if (now != row)
            if (auto* cell = dynamic_cast<MessageRowAccessible*>(QAccessible::accessibleInterface(kept.id)))
                cell->row = now;
        moved.emplace(now, kept);
    }
    // The new map is in place before the removed rows' objects are deleted, so whatever that sets
    // off sees the finished numbering.
    rows_ = std::move(moved);
    for (const QAccessible::Id id : gone)
        QAccessible::deleteAccessibleInterface(id);
}

void MessageListAccessible::modelChange(QAccessibleTableModelChangeEvent* event)
{
    const int first = event->firstRow();
    const int last = event->lastRow();
    switch (event->modelChangeType()) {
    case QAccessibleTableModelChangeEvent::ModelReset:
        // After a reset the old numbers mean nothing: queued removals are dropped unapplied and
        // all row objects go.
        pendingRemoved_.clear();
        while (!rows_.empty())
            forget(rows_.begin()->first);
        return;
    // Removing rows 8 to 9 leaves the numbers 3 and 4 as they were, so a run 3 to 4 can wait
    // beside it. A run 10 to 11 coming after 8 to 9 is numbered as of that removal, so the queue
    // is settled before it is added.
    case QAccessibleTableModelChangeEvent::RowsRemoved:
        if (first < 0 || last < first)
            return;
        // A trim removes many runs, each below the last: their rows are numbered as before
        // any of them went, and the rows kept are moved once, when next needed.
        if (!pendingRemoved_.empty() && last >= pendingRemoved_.back().first)
            settle();
        pendingRemoved_.emplace_back(first, last);
        return;
    case QAccessibleTableModelChangeEvent::RowsInserted: {
        if (first < 0 || last < first)
            return;
        // The inserted rows are numbered as of after the removals, so those must be applied to the
        // kept rows first.
        settle();
        const int count = last - first + 1;
        if (std::none_of(rows_.begin(), rows_.end(), [&](const auto& kept) { return kept.first >= first; }))
            return; // rows added at the end, the usual case
        // The rows kept after the change move with it.
        std::unordered_map<int, Kept> moved;
        moved.reserve(rows_.size());
        for (const auto& [row, kept] : rows_) {
            // Rows 3 to 4 inserted move a kept row 3 to 5 and leave row 2 alone.
            const int now = row < first ? row : row + count;
            if (now != row)
                if (auto* cell = dynamic_cast<MessageRowAccessible*>(QAccessible::accessibleInterface(kept.id)))
                    cell->row = now;
            moved.emplace(now, kept);
        }
        rows_ = std::move(moved);
        return;
    }
    // No other change renumbers rows, and the row objects hold only a number and read the rest
    // from the view when asked.
    default:
        return;
    }
}

} // namespace subnetchat::linux_qt
