#include "NameListModel.h"

#include <unicode/utf8.h>

#include <cstring>
#include <limits>
#include <new>

namespace orv {

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values past U+10FFFF), eight ASCII bytes at a time where it can.
bool isValidUtf8(std::string_view s)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(s.data());
    const auto n = static_cast<std::int32_t>(s.size());
    std::int32_t i = 0;
    while (i < n) {
        if (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0)
            return false;
    }
    return true;
}

const char kBom[] = "\xEF\xBB\xBF";

// The text of UTF-8 bytes. QString::fromUtf8() drops one byte order mark at
// the start; it is a character of the entry here, and is put back.
QString decode(std::string_view s)
{
    QString text = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    if (s.substr(0, 3) == kBom)
        text.prepend(QChar(0xFEFF));
    return text;
}

} // namespace

NameListModel::NameListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void NameListModel::append(std::string_view utf8)
{
    QByteArray repaired;
    if (!isValidUtf8(utf8)) {
        repaired = decode(utf8).toUtf8();
        utf8 = std::string_view(repaired.constData(), static_cast<std::size_t>(repaired.size()));
    }
    if (utf8.size() > std::numeric_limits<std::uint32_t>::max() - arena_.size())
        utf8 = {};
    if (index_.size() != 0)
        index_.clear(); // it indexes fewer entries than there now are
    arena_.append(utf8);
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
    return std::string_view(arena_).substr(offsets_[i], offsets_[i + 1] - offsets_[i]);
}

QString NameListModel::text(int index) const
{
    return decode(utf8(index));
}

TextList NameListModel::texts() const
{
    return TextList{arena_.data(), offsets_.data(), data_.size()};
}

int NameListModel::findPrefix(const QString &prefix) const
{
    buildIndex();
    return index_.first(texts(),
        std::u16string_view(reinterpret_cast<const char16_t *>(prefix.utf16()),
            static_cast<std::size_t>(prefix.size())));
}

void NameListModel::buildIndex() const
{
    if (index_.size() == data_.size())
        return;
    try {
        index_.build(texts());
    } catch (const std::bad_alloc &) {
        // Without the memory for an index, findPrefix() scans the entries.
    }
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
    offsets_.assign(1, 0);
    data_.clear();
    index_.clear();
    shown_ = 0;
    endResetModel();
}

void NameListModel::flush()
{
    if (shown_ == count())
        return;
    beginInsertRows(QModelIndex(), shown_, count() - 1);
    shown_ = count();
    endInsertRows();
}

int NameListModel::rowCount(const QModelIndex &parent) const
{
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
