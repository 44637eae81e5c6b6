#pragma once

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QListView>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace subnetchat {

// The received lines, each stored once as its UTF-8 bytes in large shared blocks: a
// line costs its bytes and one offset, whatever the list's length. Views learn of new
// lines in one insertion for all that arrived meanwhile: at the next turn of the event
// loop, and in a flood at most once a frame, so that arrivals are not held up by
// repainting.
class MessageListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit MessageListModel(QObject* parent = nullptr);
    ~MessageListModel() override;

    void AddItem(std::string_view utf8);

    // Every line added, those not yet shown to views included.
    [[nodiscard]] int count() const { return int(ends_.size()); }
    [[nodiscard]] QString text(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    void Announce();

    static constexpr std::size_t BlockBytes = std::size_t(1) << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::vector<std::uint64_t> ends_; // where each line ends in the blocks, as one run of bytes
    int announced_ = 0;
    QTimer announce_;
    QElapsedTimer sinceAnnounced_;
};

// The message list: plain text items, added only at the end, every row as high as the
// others. Rows are placed by arithmetic rather than by QListView's layout, which
// revisits every row on each insertion.
class MessageList final : public QListView {
    Q_OBJECT

public:
    explicit MessageList(QWidget* parent = nullptr);

    void AddItem(std::string_view utf8);
    void AddItem(const QString& text);
    [[nodiscard]] int count() const;
    [[nodiscard]] QString item(int row) const;

    [[nodiscard]] QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    [[nodiscard]] QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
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
    void MeasureRows();

    MessageListModel* model_;
    QSize rowSize_;
    int hoverRow_ = -1;
};

} // namespace subnetchat
