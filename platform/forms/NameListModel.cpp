#include "NameListModel.h"

#include <unicode/utf8.h>

#include <algorithm>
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

constexpr std::size_t kBlockSize = 64 * 1024; // bytes of one block of copied texts

} // namespace

NameListModel::NameListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

NameListModel::~NameListModel()
{
    waitForIndex(); // the build reads the entries
}

std::string_view NameListModel::store(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    if (utf8.size() > blockFree_) {
        const std::size_t size = std::max(kBlockSize, utf8.size());
        blocks_.push_back(std::make_unique<char[]>(size));
        blockEnd_ = blocks_.back().get() + size;
        blockFree_ = size;
    }
    char *at = blockEnd_ - blockFree_;
    std::memcpy(at, utf8.data(), utf8.size());
    blockFree_ -= utf8.size();
    return std::string_view(at, utf8.size());
}

void NameListModel::push(std::string_view utf8)
{
    waitForIndex();
    if (index_.size() != 0)
        index_.clear(); // it indexes fewer entries than there now are
    if (utf8.size() > std::numeric_limits<std::uint32_t>::max())
        utf8 = {};
    begins_.push_back(utf8.data());
    sizes_.push_back(static_cast<std::uint32_t>(utf8.size()));
    ids_.push_back(0);
}

void NameListModel::append(std::string_view utf8)
{
    if (!isValidUtf8(utf8)) {
        const QByteArray repaired = decode(utf8).toUtf8();
        push(store(
            std::string_view(repaired.constData(), static_cast<std::size_t>(repaired.size()))));
        return;
    }
    push(
        store(utf8.size() > std::numeric_limits<std::uint32_t>::max() ? std::string_view() : utf8));
}

void NameListModel::appendShared(std::string_view utf8)
{
    if (!isValidUtf8(utf8)) {
        append(utf8);
        return;
    }
    push(utf8);
}

void NameListModel::append(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void NameListModel::keep(std::shared_ptr<const void> owner)
{
    if (owner)
        owners_.push_back(std::move(owner));
}

std::string_view NameListModel::utf8(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const auto i = static_cast<std::size_t>(index);
    return std::string_view(begins_[i], sizes_[i]);
}

QString NameListModel::text(int index) const
{
    return decode(utf8(index));
}

TextList NameListModel::texts() const
{
    return TextList{begins_.data(), sizes_.data(), ids_.size()};
}

void NameListModel::waitForIndex() const
{
    if (!indexTask_.started())
        return;
    try {
        indexTask_.wait();
    } catch (const std::bad_alloc &) {
        index_.clear(); // findPrefix() scans instead
    }
}

int NameListModel::findPrefix(const QString &prefix) const
{
    waitForIndex();
    buildIndex();
    return index_.first(texts(),
        std::u16string_view(reinterpret_cast<const char16_t *>(prefix.utf16()),
            static_cast<std::size_t>(prefix.size())));
}

void NameListModel::buildIndex() const
{
    waitForIndex();
    if (index_.size() == ids_.size())
        return;
    try {
        index_.build(texts());
    } catch (const std::bad_alloc &) {
        // Without the memory for an index, findPrefix() scans the entries.
    }
}

void NameListModel::buildIndexInBackground()
{
    waitForIndex();
    if (index_.size() == ids_.size())
        return;
    const TextList list = texts();
    indexTask_.start([this, list] { index_.build(list); });
}

std::int32_t NameListModel::id(int index) const
{
    if (index < 0 || index >= count())
        return 0;
    return ids_[static_cast<std::size_t>(index)];
}

void NameListModel::setId(int index, std::int32_t value)
{
    if (index >= 0 && index < count())
        ids_[static_cast<std::size_t>(index)] = value;
}

void NameListModel::clear()
{
    waitForIndex();
    beginResetModel();
    begins_.clear();
    sizes_.clear();
    ids_.clear();
    blocks_.clear();
    blockEnd_ = nullptr;
    blockFree_ = 0;
    owners_.clear();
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
        return id(index.row());
    return {};
}

} // namespace orv
