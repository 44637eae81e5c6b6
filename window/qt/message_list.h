#pragma once

#include <QListView>

#include <string_view>

namespace subnetchat::linux_qt {

class MessageListModel;

// The message list: plain text items, added only at the end, every row as high as the
// others. It is a QListView so that styles, delegates, selection, the keys and
// accessibility treat it as the list it is; but its rows are placed by arithmetic
// rather than by QListView's layout, which revisits every row on each insertion and so
// grows slower with every line a long chat adds.
class MessageList final : public QListView {
    Q_OBJECT

public:
    explicit MessageList(QWidget* parent = nullptr);

    void AddItem(std::string_view utf8);
    [[nodiscard]] int count() const;
    [[nodiscard]] QString item(int row) const;

    [[nodiscard]] QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    [[nodiscard]] QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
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
    void measureRows();

    MessageListModel* model_;
    QSize rowSize_;
    int hoverRow_ = -1;
};

} // namespace subnetchat::linux_qt
