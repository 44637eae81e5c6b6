#pragma once

#include "window/arrival_announcements.h"
#include "window/qt/message_list_row_width.h"

#include <QListView>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace subnetchat::linux_qt {

class MessageListModel;
class ScreenReaderNotice;

// The message list: plain text items, added at the end, every row as high as the
// others; past its memory budget the oldest lines of the heaviest sender go (see
// ListLines). It is a QListView so that styles, delegates, selection, the keys and
// accessibility treat it as the list it is; but its rows are placed by arithmetic
// rather than by QListView's layout, which revisits every row on each insertion and so
// grows slower with every line a long chat adds. Rows are as wide as the widest, so
// that each can be scrolled to its end; only the rows that may be wider than that are
// measured as they come.
class MessageList final : public QListView {
    Q_OBJECT

public:
    // What it says itself is in the given language. Its budget is this computer's
    // (ListBudgetHere), unless one is given.
    explicit MessageList(QWidget* parent = nullptr, Language language = Language::English,
                         std::optional<std::uint64_t> budgetBytes = std::nullopt);

    // A line from the sender's address (host order).
    void AddItem(std::string_view utf8, std::uint32_t sender = 0);
    // Someone else's line: screen readers are told, nothing on the screen changing.
    void AnnounceArrival(std::string_view utf8);
    [[nodiscard]] int count() const;
    [[nodiscard]] QString item(int row) const;
    [[nodiscard]] const MessageListModel& lines() const { return *model_; }

    [[nodiscard]] QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    [[nodiscard]] QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void changeEvent(QEvent* event) override;
    // Entered from the keyboard, the list has a current row, which screen readers are told.
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    bool viewportEvent(QEvent* event) override;
    [[nodiscard]] int horizontalOffset() const override;
    [[nodiscard]] int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    [[nodiscard]] QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    [[nodiscard]] QSize viewportSizeHint() const override;

private:
    [[nodiscard]] int rows() const;
    [[nodiscard]] int rowHeight() const;
    [[nodiscard]] int itemWidth() const;
    [[nodiscard]] int rowAt(int y) const;
    [[nodiscard]] QRect rowsRect(int first, int last) const;
    // Row height from the last row, and the widest row, the rows before first having
    // been measured already in this font.
    void measureRows(int first);
    void tellRowsListed(const QModelIndex& parent, int first, int last);
    void tellLinesRemoved(const std::vector<int>& made, const std::vector<int>& grown);
    void announce(const std::string& utf8);
    void announceWaiting();
    void tellCurrentRow();

    // The most new rows of one insertion told to assistive technology one by one.
    static constexpr int MaxRowsTold = 64;

    MessageListModel* model_;
    int rowHeight_ = 0;
    int widest_ = 0;
    std::optional<RowTextWidth> widths_; // for the font and style rows were measured in
    int rowMargins_ = 0;                 // what a row adds to its text's width
    std::string lastMeasured_;           // a flood repeats its lines
    ArrivalAnnouncements announcements_;
    QTimer announceLater_;
    ScreenReaderNotice* notice_;
    bool focusArriving_ = false; // the row is told after the list, not while the focus comes
    QTimer tellRow_;
    int hoverRow_ = -1;
};

} // namespace subnetchat::linux_qt
