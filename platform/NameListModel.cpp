/*
 * Stores the entries as one run of UTF-8 bytes with their offsets and item data, and serves them
 * to a Qt view. append() tells the view nothing; flush() later announces all waiting entries as
 * one insertion. Until then rowCount() and data() cover the announced rows only, while text() and
 * itemData() reach everything stored.
 */
#include "NameListModel.h"

namespace orv {

NameListModel::NameListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void NameListModel::append(std::string_view utf8)
{
    arena_.append(utf8);
    // Each entry ends where the next begins, so there is one offset more than entries: "ab" and
    // "cde" give 0, 2, 5. Offsets are 32 bits wide, so the bytes of all entries together must stay
    // below 4 GiB.
    offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
    data_.push_back(0);
}

void NameListModel::append(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string_view NameListModel::utf8(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const auto i = static_cast<std::size_t>(index);
    // With offsets 0, 2, 5, entry 1 is the 3 bytes from 2 on. The view points into arena_, so it
    // must not be kept across an append() or clear().
    return std::string_view(arena_).substr(offsets_[i], offsets_[i + 1] - offsets_[i]);
}

QString NameListModel::text(int index) const
{
    const std::string_view s = utf8(index);
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::int32_t NameListModel::itemData(int index) const
{
    if (index < 0 || index >= count())
        return 0;
    return data_[static_cast<std::size_t>(index)];
}

void NameListModel::setItemData(int index, std::int32_t value)
{
    if (index >= 0 && index < count())
        data_[static_cast<std::size_t>(index)] = value;
}

void NameListModel::clear()
{
    beginResetModel();
    arena_.clear();
    // The leading 0 is the start of entry 0; append() adds only ends and relies on it.
    offsets_.assign(1, 0);
    data_.clear();
    shown_ = 0;
    endResetModel();
}

void NameListModel::flush()
{
    if (shown_ == count())
        return;
    // Both bounds are inclusive: with 3 rows shown and 5 stored, rows 3 to 4 are announced. shown_
    // may change only between the begin and end calls, as Qt requires of rowCount().
    beginInsertRows(QModelIndex(), shown_, count() - 1);
    shown_ = count();
    endInsertRows();
}

int NameListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, being an entry, has no rows under it.
    return parent.isValid() ? 0 : shown_;
}

QVariant NameListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= shown_)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole)
        return text(index.row());
    if (role == Qt::UserRole)
        return itemData(index.row());
    return {};
}

} // namespace orv
