#pragma once

#include "window/line_store.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QTimer>

#include <string>
#include <string_view>

namespace subnetchat::linux_qt {

// The received lines as a list model. Views learn of new lines in one insertion for all
// that arrived meanwhile: at the next turn of the event loop, and in a flood at most
// once a frame, so that arrivals are not held up by repainting.
class MessageListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit MessageListModel(QObject* parent = nullptr);
    ~MessageListModel() override;

    void AddItem(std::string_view utf8);

    // Every line added, those the views are not yet told of included.
    [[nodiscard]] int count() const { return int(lines_.Count()); }
    [[nodiscard]] QString text(int row) const; // as it came; rows show it through ShownLine
    // The UTF-8 bytes as they came: a view into the store, or into joined, which it fills.
    [[nodiscard]] std::string_view bytes(int row, std::string& joined) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    void insertWaitingRows();

    LineStore lines_;
    int inserted_ = 0;
    QTimer insertLater_;
    QElapsedTimer sinceInserted_;
};

} // namespace subnetchat::linux_qt
