#include "window/qt/message_list.h"

namespace subnetchat {

void MessageListModel::AddItem(const QString& text)
{
    const int row = int(items_.size());
    beginInsertRows({}, row, row);
    items_.append(text);
    endInsertRows();
}

int MessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(items_.size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= items_.size())
        return {};
    if (role == Qt::DisplayRole)
        return items_.at(index.row());
    return {};
}

MessageList::MessageList(QWidget* parent)
    : QListView(parent)
    , model_(new MessageListModel(this))
{
    setModel(model_);
    setUniformItemSizes(true);
    setEditTriggers(NoEditTriggers);
    setTextElideMode(Qt::ElideRight);
}

void MessageList::AddItem(const QString& text)
{
    model_->AddItem(text);
}

int MessageList::count() const
{
    return model_->rowCount();
}

QString MessageList::item(int row) const
{
    return model_->data(model_->index(row), Qt::DisplayRole).toString();
}

} // namespace subnetchat
