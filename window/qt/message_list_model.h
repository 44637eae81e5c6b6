#pragma once

#include "window/language.h"
#include "window/list_lines.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace subnetchat::linux_qt {

// The received lines as a list model, within a memory budget (see ListLines). Views
// learn of new lines in one insertion for all that arrived meanwhile: at the next turn
// of the event loop, and in a flood at most once a frame, so that arrivals are not held
// up by repainting. Rows of the program's own are in the language, in italics, and say
// to assistive technology that they are the program's.
class MessageListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    MessageListModel(Language language, std::uint64_t budgetBytes, QObject* parent = nullptr);
    ~MessageListModel() override;

    // A line from the sender's address (host order).
    void AddItem(std::string_view utf8, std::uint32_t sender);

    // Every row, those the views are not yet told of included.
    [[nodiscard]] int count() const { return int(lines_.Count()); }
    [[nodiscard]] QString text(int row) const; // as it came; rows show it through ShownLine
    // The UTF-8 bytes as they came, or what a row of the program's own says: a view into
    // the store, or into joined, which it fills.
    [[nodiscard]] std::string_view bytes(int row, std::string& joined) const;
    [[nodiscard]] bool isProgramsOwn(int row) const;
    [[nodiscard]] std::uint64_t budgetBytes() const { return lines_.BudgetBytes(); }
    [[nodiscard]] std::uint64_t heldBytes() const { return lines_.Bytes(); }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

signals:
    // After lines were removed: rows of the program's own made, or counting more.
    void linesRemoved(const std::vector<int>& made, const std::vector<int>& grown);

private:
    void insertWaitingRows();
    void trim();
    // The row of the store that a view's row is, while views are told of a removal; nothing
    // for a row that is already gone from the store.
    [[nodiscard]] std::optional<std::size_t> storeRow(int row) const;

    Language language_;
    ListLines lines_;
    int inserted_ = 0;
    QTimer insertLater_;
    QElapsedTimer sinceInserted_;
    // While views are told of a trim: its runs still in their rows.
    const std::vector<std::pair<std::size_t, std::size_t>>* removing_ = nullptr;
    std::size_t runsShown_ = 0;
};

} // namespace subnetchat::linux_qt
