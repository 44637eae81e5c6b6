#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

namespace subnetchat {

// The received lines, each stored once; every row has the same height, so an append
// costs the same at the millionth item as at the first.
class MessageListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    void AddItem(const QString& text);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    QStringList items_;
};

// The message list: plain text items, added only at the end.
class MessageList final : public QListView {
    Q_OBJECT

public:
    explicit MessageList(QWidget* parent = nullptr);

    void AddItem(const QString& text);
    [[nodiscard]] int count() const;
    [[nodiscard]] QString item(int row) const;

private:
    MessageListModel* model_;
};

} // namespace subnetchat
