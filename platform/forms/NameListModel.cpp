#include "NameListModel.h"

#include "text/Utf8.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <utility>

namespace orv {

namespace {

// The failure that the next index build is to meet, for tests.
std::mutex gFailureMutex;
std::exception_ptr gNextBuildFailure;

void failIfAsked()
{
    std::exception_ptr failure;
    {
        const std::lock_guard lock(gFailureMutex);
        failure = std::exchange(gNextBuildFailure, nullptr);
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Tells of an index build that failed for another reason than memory; the
// list goes on without the index (findPrefix() scans the entries).
void reportBuildFailure(const char *what)
{
    qWarning("No se pudo construir el índice de la lista de nombres (%s); se busca sin él.", what);
}

// Entries from which findPrefix() builds a missing index beside the caller
// and scans meanwhile, rather than building it before answering.
constexpr int kBuildBesideFrom = 1 << 15;

bool isValidUtf8(std::string_view s)
{
    return text::utf8::isValid(s);
}

// `s` with every sequence that is not UTF-8 replaced by U+FFFD, as QString
// reads it.
std::string mended(std::string_view s)
{
    return text::utf8::repair(s);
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

NameListModel::~NameListModel()
{
    waitForIndex(); // the build reads the entries
}

void NameListModel::forgetIndex()
{
    scanMemo_ = {};
    if (indexTask_.started() || index_.size() != 0) {
        waitForIndex();
        index_.clear();
    }
}

void NameListModel::append(std::string_view utf8)
{
    forgetIndex();
    copyShared();
    std::string repaired;
    if (!isValidUtf8(utf8)) {
        repaired = mended(utf8);
        utf8 = repaired;
    }
    if (utf8.size() > std::numeric_limits<std::uint32_t>::max() - arena_.size())
        utf8 = {};
    arena_.append(utf8);
    offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
    ids_.push_back(0);
    checked_ = ids_.size();
}

void NameListModel::append(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void NameListModel::appendShared(Column column, std::size_t rows, const Filler &fill)
{
    if (rows == 0)
        return;
    forgetIndex();
    unview();
    constexpr std::size_t kChunk = 1 << 16;
    const std::size_t chunks = (rows + kChunk - 1) / kChunk;
    std::vector<std::size_t> written(chunks);
    std::vector<std::uint32_t> newRows(rows);
    std::vector<std::int32_t> newIds(rows);
    parallel::forEachTask(chunks, parallel::threadsFor(rows, kChunk), [&](std::size_t c) {
        const std::size_t from = c * kChunk;
        const std::size_t to = std::min(rows, from + kChunk);
        Writer out;
        out.rows_ = newRows.data() + from;
        out.ids_ = newIds.data() + from;
        written[c] = std::min(to - from, fill(from, to, out));
    });
    // Each range wrote at its own start; close the gaps between them.
    std::size_t end = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t from = c * kChunk;
        if (end != from) {
            std::copy_n(newRows.begin() + std::ptrdiff_t(from), written[c],
                newRows.begin() + std::ptrdiff_t(end));
            std::copy_n(newIds.begin() + std::ptrdiff_t(from), written[c],
                newIds.begin() + std::ptrdiff_t(end));
        }
        end += written[c];
    }
    newRows.resize(end);
    newIds.resize(end);

    if (ids_.empty()) {
        column_ = column;
        columnRows_ = newRows.empty() ? 0 : *std::max_element(newRows.begin(), newRows.end()) + 1;
        rows_ = std::move(newRows);
        ids_ = std::move(newIds);
        checked_ = 0;
        return;
    }
    const bool sameColumn
        = !rows_.empty() && column_.arena == column.arena && column_.offsets == column.offsets;
    if (sameColumn) {
        if (!newRows.empty())
            columnRows_ = std::max<std::size_t>(
                columnRows_, *std::max_element(newRows.begin(), newRows.end()) + 1);
        rows_.insert(rows_.end(), newRows.begin(), newRows.end());
        ids_.insert(ids_.end(), newIds.begin(), newIds.end());
        return;
    }
    for (std::size_t k = 0; k < newRows.size(); ++k) {
        const std::uint32_t r = newRows[k];
        append(std::string_view(
            column.arena + column.offsets[r], column.offsets[r + 1] - column.offsets[r]));
        ids_.back() = newIds[k];
    }
}

void NameListModel::appendView(Column column, const std::uint32_t *order, std::size_t rows,
    std::function<std::int32_t(std::size_t)> id)
{
    if (rows == 0)
        return;
    if (entries() != 0) {
        appendShared(column, rows, [&](std::size_t from, std::size_t to, Writer &out) {
            for (std::size_t k = from; k < to; ++k)
                out.put(k - from, order ? order[k] : static_cast<std::uint32_t>(k), id(k));
            return to - from;
        });
        return;
    }
    forgetIndex();
    column_ = column;
    columnRows_ = order ? std::size_t{*std::max_element(order, order + rows)} + 1 : rows;
    viewOrder_ = order;
    viewCount_ = rows;
    viewId_ = std::move(id);
    checked_ = 0;
}

void NameListModel::unview()
{
    if (viewCount_ == 0)
        return;
    std::vector<std::uint32_t> rows(viewCount_);
    std::vector<std::int32_t> ids(viewCount_);
    for (std::size_t k = 0; k < viewCount_; ++k) {
        rows[k] = viewOrder_ ? viewOrder_[k] : static_cast<std::uint32_t>(k);
        ids[k] = viewId_(k);
    }
    rows_ = std::move(rows);
    ids_ = std::move(ids);
    viewOrder_ = nullptr;
    viewCount_ = 0;
    viewId_ = {};
}

bool NameListModel::allValid(const TextList &list, std::size_t from)
{
    // Reading every text is most of the work, and the texts lie all over
    // memory: the reads are spread over the CPUs.
    constexpr std::size_t kChunk = 1 << 14;
    const std::size_t n = list.count - from;
    std::atomic<bool> invalid{false};
    parallel::forEachTask(
        (n + kChunk - 1) / kChunk, parallel::threadsFor(n, kChunk), [&](std::size_t c) {
            const std::size_t end = std::min(list.count, from + (c + 1) * kChunk);
            // The shared flag lets the other threads stop early; only whether a bad text exists
            // matters, not which one.
            for (std::size_t i = from + c * kChunk; i < end && !invalid; ++i) {
                if (!isValidUtf8(list.at(i)))
                    invalid = true;
            }
        });
    return !invalid;
}

void NameListModel::checkShared()
{
    waitForIndex(); // a background build checks them too
    const std::size_t from = checked_;
    checked_ = entries();
    if (from == entries() || !inColumn())
        return;
    if (!allValid(texts(), from))
        copyShared();
}

void NameListModel::copyShared()
{
    if (!inColumn())
        return;
    forgetIndex();
    unview();
    const TextList list = texts();
    std::string arena;
    std::vector<std::uint32_t> offsets{0};
    offsets.reserve(list.count + 1);
    for (std::size_t i = 0; i < list.count; ++i) {
        std::string_view text = list.at(i);
        std::string repaired;
        if (!isValidUtf8(text)) {
            repaired = mended(text);
            text = repaired;
        }
        if (text.size() > std::numeric_limits<std::uint32_t>::max() - arena.size())
            text = {};
        arena.append(text);
        offsets.push_back(static_cast<std::uint32_t>(arena.size()));
    }
    arena_ = std::move(arena);
    offsets_ = std::move(offsets);
    rows_ = {};
    column_ = {};
    checked_ = ids_.size();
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
    return texts().at(static_cast<std::size_t>(index));
}

QString NameListModel::text(int index) const
{
    return decode(utf8(index));
}

TextList NameListModel::texts() const
{
    if (viewCount_ != 0)
        return TextList{column_.arena, column_.offsets, viewOrder_, viewCount_};
    if (!rows_.empty())
        return TextList{column_.arena, column_.offsets, rows_.data(), ids_.size()};
    return TextList{arena_.data(), offsets_.data(), nullptr, ids_.size()};
}

void NameListModel::waitForIndex()
{
    if (!indexTask_.started())
        return;
    try {
        indexTask_.wait();
    } catch (const std::bad_alloc &) {
        index_.clear(); // findPrefix() scans instead
        backgroundChecked_ = 0;
        return;
    } catch (const std::exception &e) {
        reportBuildFailure(e.what());
        index_.clear();
        backgroundChecked_ = 0;
        return;
    } catch (...) {
        reportBuildFailure("error desconocido");
        index_.clear();
        backgroundChecked_ = 0;
        return;
    }
    if (backgroundChecked_ == 0)
        return;
    const std::size_t checked = backgroundChecked_;
    backgroundChecked_ = 0;
    if (backgroundValid_)
        checked_ = std::max(checked_, checked);
    else
        copyShared(); // and the index goes: it saw the texts unmended
}

void NameListModel::failNextIndexBuildForTesting(std::exception_ptr failure)
{
    const std::lock_guard lock(gFailureMutex);
    gNextBuildFailure = std::move(failure);
}

int NameListModel::findPrefix(const QString &prefix)
{
    const std::u16string_view wanted(reinterpret_cast<const char16_t *>(prefix.utf16()),
        static_cast<std::size_t>(prefix.size()));
    // While the index is being built beside the caller, the caller does not
    // wait for it: the entries are scanned, which gives the same answer
    // (unchecked texts read as they would once mended). A large list
    // without an index starts one there and is scanned meanwhile.
    if (!indexTask_.started() && index_.size() != entries() && entries() >= kBuildBesideFrom)
        buildIndexInBackground();
    if (indexTask_.started() && !indexTask_.finished())
        return scanPrefix(wanted);
    buildIndex();
    return index_.first(texts(), wanted);
}

int NameListModel::scanPrefix(std::u16string_view wanted)
{
    const TextList list = texts();
    const CompletionIndex::Prefix prefix(wanted);
    // A prefix that extends the one scanned last begins no text before that
    // answer: the scan goes on from there (the completion asks again with
    // the text it completed to, which the same entry begins with).
    if (scanMemo_.valid) {
        const QByteArray utf8
            = QString::fromUtf16(wanted.data(), static_cast<qsizetype>(wanted.size())).toUtf8();
        if (CompletionIndex::beginsWith(
                std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                scanMemo_.prefix)) {
            int found = -1;
            for (std::size_t i = static_cast<std::size_t>(std::max(scanMemo_.answer, 0));
                 scanMemo_.answer >= 0 && i < list.count; ++i) {
                if (prefix.begins(list.at(i))) {
                    found = static_cast<int>(i);
                    break;
                }
            }
            scanMemo_ = ScanMemo{true, std::u16string(wanted), found};
            return found;
        }
    }
    int found = -1;
    if (list.rows == nullptr || columnRows_ == 0) {
        found = CompletionIndex::scan(list, wanted);
    } else {
        // The entries view a column in another order, so their texts lie
        // all over memory: the column is read in its own order instead,
        // the rows whose texts match are marked, and the first entry of a
        // marked row is the answer.
        std::vector<std::uint64_t> marked((columnRows_ + 63) / 64, 0);
        const TextList column{column_.arena, column_.offsets, nullptr, columnRows_};
        bool any = false;
        for (std::size_t r = 0; r < columnRows_; ++r) {
            if (prefix.begins(column.at(r))) {
                marked[r / 64] |= std::uint64_t{1} << (r % 64);
                any = true;
            }
        }
        for (std::size_t i = 0; any && i < list.count; ++i) {
            const std::uint32_t r = list.rows[i];
            if ((marked[r / 64] >> (r % 64)) & 1) {
                found = static_cast<int>(i);
                break;
            }
        }
    }
    scanMemo_ = ScanMemo{true, std::u16string(wanted), found};
    return found;
}

void NameListModel::buildIndex()
{
    checkShared();
    if (index_.size() == entries())
        return;
    try {
        failIfAsked();
        index_.build(texts());
    } catch (const std::bad_alloc &) {
        // Without the memory for an index, findPrefix() scans the entries.
        index_.clear();
    } catch (const std::exception &e) {
        reportBuildFailure(e.what());
        index_.clear();
    } catch (...) {
        reportBuildFailure("error desconocido");
        index_.clear();
    }
}

void NameListModel::buildIndexInBackground()
{
    waitForIndex();
    if (index_.size() == entries() && checked_ == entries())
        return;
    // The texts not yet checked are checked there too, off the caller's
    // thread; the result is taken when the build is waited for.
    const TextList list = texts();
    const std::size_t from = inColumn() ? checked_ : entries();
    backgroundChecked_ = entries();
    backgroundValid_ = true;
    indexTask_.start([this, list, from] {
        if (from < list.count)
            backgroundValid_ = allValid(list, from);
        failIfAsked();
        index_.build(list);
    });
}

std::int32_t NameListModel::id(int index) const
{
    if (index < 0 || index >= count())
        return 0;
    if (viewCount_ != 0)
        return viewId_(static_cast<std::size_t>(index));
    return ids_[static_cast<std::size_t>(index)];
}

void NameListModel::setId(int index, std::int32_t value)
{
    if (index < 0 || index >= count())
        return;
    unview();
    ids_[static_cast<std::size_t>(index)] = value;
}

void NameListModel::clear()
{
    waitForIndex();
    beginResetModel();
    arena_.clear();
    offsets_.assign(1, 0);
    column_ = {};
    columnRows_ = 0;
    rows_.clear();
    ids_.clear();
    viewOrder_ = nullptr;
    viewCount_ = 0;
    viewId_ = {};
    scanMemo_ = {};
    owners_.clear();
    index_.clear();
    checked_ = 0;
    shown_ = 0;
    endResetModel();
}

void NameListModel::flush()
{
    if (shown_ == count())
        return;
    beginInsertRows(QModelIndex(), shown_, count() - 1);
    // Set between the two calls so that rowCount() already includes the new rows when views are
    // notified. With 3 shown of 10, rows 3 to 9 are announced.
    shown_ = count();
    endInsertRows();
}

int NameListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shown_;
}

QVariant NameListModel::data(const QModelIndex &index, int role) const
{
    // The limit is shown_, not count(): a view must not read rows it has not been told of.
    if (!index.isValid() || index.row() >= shown_)
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::AccessibleTextRole)
        return text(index.row());
    if (role == Qt::UserRole)
        return id(index.row());
    return {};
}

} // namespace orv
