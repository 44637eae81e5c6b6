#pragma once

#include <QAccessibleWidget>
#include <QPointer>

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class QListView;

namespace subnetchat::linux_qt {

// The message list as assistive technology sees it: a list of rows, each an item with
// the row's text. A row's accessible object is made when it is asked for, and only the
// ones used last are kept, so that neither the memory nor the work of an insertion grows
// with the list, as with Qt's own, which keeps an object for every row once asked for.
class MessageListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    // The most row objects kept; the current row's is kept besides.
    static constexpr int RowsKept = 256;

    explicit MessageListAccessible(QListView* view);
    ~MessageListAccessible() override;
    MessageListAccessible(const MessageListAccessible&) = delete;
    MessageListAccessible& operator=(const MessageListAccessible&) = delete;

    // For QAccessible::installFactory: this for the message list, nothing for the rest.
    static QAccessibleInterface* Make(const QString& className, QObject* object);

    [[nodiscard]] int rowsKept() const { return int(rows_.size()); }
    // Moves the rows kept past the rows removed since last asked.
    void settle() const;

    [[nodiscard]] QAccessible::Role role() const override;
    [[nodiscard]] int childCount() const override;
    [[nodiscard]] QAccessibleInterface* child(int index) const override;
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override;
    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override;
    [[nodiscard]] QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    [[nodiscard]] QAccessibleInterface* caption() const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* summary() const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* cellAt(int row, int column) const override;
    [[nodiscard]] int selectedCellCount() const override;
    [[nodiscard]] QList<QAccessibleInterface*> selectedCells() const override;
    [[nodiscard]] QString columnDescription(int) const override { return {}; }
    [[nodiscard]] QString rowDescription(int) const override { return {}; }
    [[nodiscard]] int selectedColumnCount() const override;
    [[nodiscard]] int selectedRowCount() const override;
    [[nodiscard]] int columnCount() const override { return 1; }
    [[nodiscard]] int rowCount() const override;
    [[nodiscard]] QList<int> selectedColumns() const override;
    [[nodiscard]] QList<int> selectedRows() const override;
    [[nodiscard]] bool isColumnSelected(int column) const override;
    [[nodiscard]] bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    void modelChange(QAccessibleTableModelChangeEvent* event) override;

private:
    struct Kept {
        QAccessible::Id id;
        std::uint64_t used; // when last asked for
    };

    [[nodiscard]] QListView* view() const;
    void forgetLeastUsed() const;
    void forget(int row) const;

    mutable std::unordered_map<int, Kept> rows_;
    mutable std::vector<std::pair<int, int>> pendingRemoved_; // runs of rows, each below the one before
    mutable std::uint64_t uses_ = 0;
};

} // namespace subnetchat::linux_qt
