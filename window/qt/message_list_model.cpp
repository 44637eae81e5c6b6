#include "window/qt/message_list_model.h"

#include "window/shown_line.h"

#include <algorithm>
#include <string>

namespace subnetchat::linux_qt {

namespace {

constexpr qint64 FrameMs = 16;

} // namespace

MessageListModel::MessageListModel(QObject* parent)
    : QAbstractListModel(parent)
{
    insertLater_.setSingleShot(true);
    connect(&insertLater_, &QTimer::timeout, this, &MessageListModel::insertWaitingRows);
}

MessageListModel::~MessageListModel() = default;

void MessageListModel::AddItem(std::string_view utf8)
{
    lines_.Append(utf8);
    if (!insertLater_.isActive()) {
        const qint64 since = sinceInserted_.isValid() ? sinceInserted_.elapsed() : FrameMs;
        insertLater_.start(int(std::max<qint64>(0, FrameMs - since)));
    }
}

void MessageListModel::insertWaitingRows()
{
    sinceInserted_.start();
    const int total = count();
    if (total == inserted_)
        return;
    beginInsertRows({}, inserted_, total - 1);
    inserted_ = total;
    endInsertRows();
}

QString MessageListModel::text(int row) const
{
    std::string joined;
    const std::string_view line = bytes(row, joined);
    return QString::fromUtf8(line.data(), qsizetype(line.size()));
}

std::string_view MessageListModel::bytes(int row, std::string& joined) const
{
    return row < 0 ? std::string_view() : lines_.Line(std::size_t(row), joined);
}

int MessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : inserted_;
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= inserted_)
        return {};
    if (role == Qt::DisplayRole) {
        std::string joined;
        return QString::fromStdString(ShownLine(lines_.Line(std::size_t(index.row()), joined)));
    }
    return {};
}

} // namespace subnetchat::linux_qt
