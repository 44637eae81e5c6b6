/*
 * Keeps received lines in a store that may run ahead of what the views know: inserted_ counts the
 * rows they have been told of, and a single-shot timer announces the rest in one insertion. A
 * store that outgrows its budget is trimmed at once, and the removals are then told run by run.
 * During that telling the views' row numbers differ from the store's, so reads by row go through
 * storeRow.
 */
#include "window/qt/message_list_model.h"

#include "window/removed_lines_text.h"
#include "window/shown_line.h"
#include "window/texts.h"

#include <QFont>

#include <algorithm>
#include <string>

namespace subnetchat::linux_qt {

namespace {

// The least time between two insertions, in milliseconds.
constexpr qint64 FrameMs = 16;

} // namespace

MessageListModel::MessageListModel(Language language, std::uint64_t budgetBytes, QObject* parent)
    : QAbstractListModel(parent)
    , language_(language)
    , lines_(budgetBytes)
{
    insertLater_.setSingleShot(true);
    connect(&insertLater_, &QTimer::timeout, this, &MessageListModel::insertWaitingRows);
}

MessageListModel::~MessageListModel() = default;

void MessageListModel::AddItem(std::string_view utf8, std::uint32_t sender)
{
    if (lines_.Append(utf8, sender))
        trim();
    // A timer already running is left alone; restarting it with each line would put the insertion
    // off for as long as lines keep coming.
    if (!insertLater_.isActive()) {
        // If 5 ms have passed since the last insertion, the wait is 11 ms; after 40 ms, or before
        // the first insertion, it is 0.
        const qint64 since = sinceInserted_.isValid() ? sinceInserted_.elapsed() : FrameMs;
        insertLater_.start(int(std::max<qint64>(0, FrameMs - since)));
    }
}

void MessageListModel::insertWaitingRows()
{
    sinceInserted_.start();
    const int total = count();
    // A trim can leave nothing waiting, and beginInsertRows must not be given an empty range.
    if (total == inserted_)
        return;
    beginInsertRows({}, inserted_, total - 1);
    inserted_ = total;
    endInsertRows();
}

void MessageListModel::trim()
{
    // The store has lost its lines once this returns, before any view hears of it; removing_ and
    // runsShown_ bridge the gap.
    ListLines::Trim trim = lines_.TrimToBudget();
    // Views hear of the runs removed from the last on, so that the rows before each are
    // still those they know; rows they are not yet told of go unsaid.
    removing_ = &trim.removed;
    for (std::size_t run = trim.removed.size(); run-- > 0;) {
        const auto [first, last] = trim.removed[run];
        runsShown_ = run + 1;
        if (int(first) >= inserted_)
            continue;
        // A run may reach past the rows told of: with inserted_ at 10, the run 8-12 is announced
        // as 8-9 and inserted_ becomes 8.
        const int shownLast = std::min(int(last), inserted_ - 1);
        beginRemoveRows({}, int(first), shownLast);
        inserted_ -= shownLast - int(first) + 1;
        // Set before endRemoveRows, as views may read rows from within it and by then count
        // without this run.
        runsShown_ = run;
        endRemoveRows();
    }
    // It points into the local trim, so it must not outlast this call.
    removing_ = nullptr;
    std::vector<int> made;
    std::vector<int> grown;
    for (const auto& [rows, into] : {std::pair{&trim.made, &made}, std::pair{&trim.grown, &grown}}) {
        for (const std::size_t row : *rows) {
            // Views get this row, already in its new state, with the next insertion.
            if (int(row) >= inserted_)
                continue;
            into->push_back(int(row));
            const QModelIndex at = index(int(row));
            emit dataChanged(at, at);
        }
    }
    if (!made.empty() || !grown.empty())
        emit linesRemoved(made, grown);
}

// Subtracts the removed rows that lie before the view's row. With runs 2-4 and 7-8 still shown,
// row 3 is gone, row 6 is store row 3 and row 9 is store row 4. The runs must be in ascending
// order for the early break to hold.
std::optional<std::size_t> MessageListModel::storeRow(int row) const
{
    if (row < 0)
        return std::nullopt;
    auto at = std::size_t(row);
    if (!removing_)
        return at;
    std::size_t before = 0;
    for (std::size_t run = 0; run < runsShown_; ++run) {
        const auto [first, last] = (*removing_)[run];
        if (at < first)
            break;
        if (at <= last)
            return std::nullopt;
        before += last - first + 1;
    }
    return at - before;
}

QString MessageListModel::text(int row) const
{
    std::string joined;
    const std::string_view line = bytes(row, joined);
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

std::string_view MessageListModel::bytes(int row, std::string& joined) const
{
    const std::optional<std::size_t> at = storeRow(row);
    if (!at)
        return {};
    if (const auto removed = lines_.Removed(*at)) {
        joined = RemovedLinesText(language_, *removed, lines_.BudgetBytes());
        return joined;
    }
    return lines_.Line(*at, joined);
}

bool MessageListModel::isProgramsOwn(int row) const
{
    const std::optional<std::size_t> at = storeRow(row);
    return at && lines_.Removed(*at);
}

int MessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : inserted_;
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const
{
    // Rows in the store but not yet announced are refused too, in step with rowCount.
    if (!index.isValid() || index.row() >= inserted_)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        std::string joined;
        const std::string_view line = bytes(index.row(), joined);
        // For a row of the program's own, bytes has put the text into joined, and it is shown
        // without passing through ShownLine.
        return isProgramsOwn(index.row()) ? QString::fromStdString(joined) : QString::fromStdString(ShownLine(line));
    }
    case Qt::FontRole:
        // A look that no line can take: it is not a line that came.
        if (isProgramsOwn(index.row())) {
            // Only italic is set; Qt's standard delegate takes the rest from the view's font.
            QFont font;
            font.setItalic(true);
            return font;
        }
        return {};
    case Qt::AccessibleDescriptionRole:
        if (isProgramsOwn(index.row()))
            return QString::fromStdString(Say(language_, TextId::ProgramsOwnRow));
        return {};
    default:
        return {};
    }
}

} // namespace subnetchat::linux_qt
