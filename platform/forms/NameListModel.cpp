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
    if (indexTask_.started() || index_.size() != 0) {
        waitForIndex();
        index_.clear(); // it indexes fewer entries than there now are
    }
    if (utf8.size() > std::numeric_limits<std::uint32_t>::max())
        utf8 = {};
    begins_.push_back(utf8.data());
    sizes_.push_back(static_cast<std::uint32_t>(utf8.size()));
    ids_.push_back(0);
}

void NameListModel::append(std::string_view utf8)
{
    checkShared(); // entries before this one are checked, so checked_ can move past it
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
    push(utf8); // checked by checkShared()
}

void NameListModel::appendShared(std::size_t rows, const Filler &fill)
{
    if (rows == 0)
        return;
    if (indexTask_.started() || index_.size() != 0) {
        waitForIndex();
        index_.clear();
    }
    const std::size_t base = ids_.size();
    constexpr std::size_t kChunk = 1 << 16;
    const std::size_t chunks = (rows + kChunk - 1) / kChunk;
    std::vector<std::size_t> written(chunks);
    try {
        begins_.resize(base + rows);
        sizes_.resize(base + rows);
        ids_.resize(base + rows);
        parallel::forEachTask(chunks, parallel::threadsFor(rows, kChunk), [&](std::size_t c) {
            const std::size_t from = c * kChunk;
            const std::size_t to = std::min(rows, from + kChunk);
            Writer out;
            out.begins_ = begins_.data() + base + from;
            out.sizes_ = sizes_.data() + base + from;
            out.ids_ = ids_.data() + base + from;
            written[c] = std::min(to - from, fill(from, to, out));
        });
    } catch (...) {
        begins_.resize(base);
        sizes_.resize(base);
        ids_.resize(base);
        throw;
    }
    // Each range wrote at its own start; close the gaps between them.
    std::size_t end = base;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t from = base + c * kChunk;
        if (end != from) {
            std::copy_n(begins_.begin() + std::ptrdiff_t(from), written[c],
                begins_.begin() + std::ptrdiff_t(end));
            std::copy_n(sizes_.begin() + std::ptrdiff_t(from), written[c],
                sizes_.begin() + std::ptrdiff_t(end));
            std::copy_n(ids_.begin() + std::ptrdiff_t(from), written[c],
                ids_.begin() + std::ptrdiff_t(end));
        }
        end += written[c];
    }
    begins_.resize(end);
    sizes_.resize(end);
    ids_.resize(end);
}

void NameListModel::checkShared()
{
    const std::size_t from = checked_;
    const std::size_t n = ids_.size() - from;
    checked_ = ids_.size();
    if (n == 0)
        return;
    // Reading every text is most of the work, and the texts lie all over
    // memory: the reads are spread over the CPUs.
    constexpr std::size_t kChunk = 1 << 14;
    const std::size_t chunks = (n + kChunk - 1) / kChunk;
    std::vector<std::vector<std::size_t>> invalid(chunks);
    parallel::forEachTask(chunks, parallel::threadsFor(n, kChunk), [&](std::size_t c) {
        const std::size_t end = std::min(from + n, from + (c + 1) * kChunk);
        for (std::size_t i = from + c * kChunk; i < end; ++i) {
            if (!isValidUtf8(std::string_view(begins_[i], sizes_[i])))
                invalid[c].push_back(i);
        }
    });
    for (const auto &chunk : invalid) {
        for (const std::size_t i : chunk) {
            const QByteArray mended = decode(std::string_view(begins_[i], sizes_[i])).toUtf8();
            const std::string_view kept = store(
                std::string_view(mended.constData(), static_cast<std::size_t>(mended.size())));
            begins_[i] = kept.data();
            sizes_[i] = static_cast<std::uint32_t>(kept.size());
        }
    }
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

void NameListModel::waitForIndex()
{
    if (!indexTask_.started())
        return;
    try {
        indexTask_.wait();
    } catch (const std::bad_alloc &) {
        index_.clear(); // findPrefix() scans instead
    }
}

int NameListModel::findPrefix(const QString &prefix)
{
    buildIndex();
    return index_.first(texts(),
        std::u16string_view(reinterpret_cast<const char16_t *>(prefix.utf16()),
            static_cast<std::size_t>(prefix.size())));
}

void NameListModel::buildIndex()
{
    checkShared();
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
    checkShared();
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
    checked_ = 0;
    shown_ = 0;
    endResetModel();
}
void NameListModel::flush()
{
    checkShared();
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
