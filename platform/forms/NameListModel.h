// The entries of a name box: a text and a 32-bit ID per entry, kept
// compactly so that a million entries cost a few megabytes and no object
// per entry. The texts are UTF-8, either copied into the model's own arena
// (append()) or left where a stored text column keeps them, the entries
// then holding only row numbers into it (appendShared(): the names as the
// database stores them, 8 bytes an entry with the ID), or, for a stored
// list taken as it is, nothing of their own (appendView(): the rows and the
// IDs read where the list keeps them).
//
// Entries appended are visible to the storage accessors at once; views
// learn of them in one batch when flush() runs (the name box calls it when
// its filling ends, and before its list is shown), so filling a million
// entries sends a single rows-inserted notification.
//
// findPrefix() answers the name box's completion through a CompletionIndex
// over the texts, built on first need or ahead of time, beside the caller,
// by buildIndexInBackground(), and through the plain scan while the index
// is being built; either way the answers are those of the plain scan.
#pragma once

#include "completion/CompletionIndex.h"
#include "parallel/Parallel.h"

#include <QAbstractListModel>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class NameListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit NameListModel(QObject *parent = nullptr);
    ~NameListModel() override;

    // Appends an entry with a copy of the text; its index is the previous
    // number of entries. Bytes that are not valid UTF-8 are kept as U+FFFD,
    // as QString reads them, so text() and the completion always see the
    // same characters. When the texts would pass 4 GiB the entry is kept
    // with an empty text. Entries viewed in a column are copied first.
    void append(std::string_view utf8);
    void append(const QString &text);

    // A stored text column: text r is the bytes arena[offsets[r]] up to
    // arena[offsets[r + 1]].
    struct Column {
        const char *arena = nullptr;
        const std::uint32_t *offsets = nullptr;
    };
    // Where a bulk append writes its entries: put(k, row, id) makes the
    // k-th entry of the range being filled the column's text `row`.
    class Writer {
    public:
        void put(std::size_t k, std::uint32_t row, std::int32_t id)
        {
            rows_[k] = row;
            ids_[k] = id;
        }

    private:
        friend class NameListModel;
        std::uint32_t *rows_ = nullptr;
        std::int32_t *ids_ = nullptr;
    };
    // Fills the entries of the source rows [from, to): writes them, in
    // order, as entries 0, 1, ... of `out` (at most to - from of them) and
    // returns how many it wrote.
    using Filler = std::function<std::size_t(std::size_t from, std::size_t to, Writer &out)>;
    // Appends the entries of `rows` source rows at once, as that many
    // append() and setId() calls in order would, their texts left in
    // `column` (which must stay valid and unchanged until clear() or the
    // model's end, for instance by handing its owner to keep()). `fill` is
    // called for ranges of rows that together make [0, rows), several at a
    // time on several threads; the entries follow the order of the ranges.
    // When the model already holds other entries, the new texts are copied.
    // The texts are checked in one batch, on several threads, by the next
    // findPrefix(), buildIndex() or append(), or beside the caller by
    // buildIndexInBackground(): when one is not valid UTF-8 the entries are
    // then copied, and that text mended as append() does (utf8() gives the
    // bytes as they came until then; text() is the same before and after). When `fill` throws,
    // nothing is appended and the exception reaches the caller.
    void appendShared(Column column, std::size_t rows, const Filler &fill);
    // Appends `rows` entries that are a stored list as it is, viewed rather
    // than copied: entry k is the column's text order[k] (k itself when
    // `order` is null) with the ID id(k), read when asked for. The same as
    // appendShared() with a fill that writes every row so, without the
    // entries' own copy of the rows and the IDs. `column` and `order` must
    // stay valid and unchanged until clear() or the model's end (hand their
    // owner to keep()); `id` must be safe to call from any thread. Setting
    // an ID or appending more copies the rows and the IDs first.
    void appendView(Column column, const std::uint32_t *order, std::size_t rows,
        std::function<std::int32_t(std::size_t)> id);
    // Holds `owner` (whatever keeps shared texts alive) until clear() or
    // the model's end.
    void keep(std::shared_ptr<const void> owner);

    // Number of entries, flushed or not.
    int count() const { return static_cast<int>(entries()); }

    // The entry's text (valid UTF-8 once checked); an index out of range
    // gives an empty text.
    std::string_view utf8(int index) const;
    QString text(int index) const;

    // The first entry, in list order, whose text begins with `prefix`
    // ignoring case (as CompletionIndex::beginsWith), or -1 when none does.
    // Never waits for an index being built beside the caller: until it is
    // ready the entries are scanned, with the same answer. Without an
    // index, a large list starts one beside the caller (and is scanned
    // meanwhile) and a small one is indexed at once; without the memory
    // for an index the entries are scanned instead.
    int findPrefix(const QString &prefix);
    // Builds the index now, on the calling thread and its helpers.
    void buildIndex();
    // Whether findPrefix() answers from an index of every entry now (not
    // by a scan).
    bool indexReady() const
    {
        return index_.size() == entries() && (!indexTask_.started() || indexTask_.finished());
    }
    // Starts building the index beside the caller and returns at once.
    // Appending or clearing waits for it first; so does findPrefix().
    // A build that fails leaves no index, and findPrefix() scans: one that
    // ran out of memory silently, one that failed otherwise with a warning
    // on the program's log (standard error) that says why.
    void buildIndexInBackground();
    // For tests: the next index build, here or in the background, fails
    // with `failure` before it starts.
    static void failNextIndexBuildForTesting(std::exception_ptr failure);

    // The ID of an entry; an index out of range reads 0 and writes nothing.
    std::int32_t id(int index) const;
    void setId(int index, std::int32_t value);

    void clear();

    // Tells attached views of the entries appended since the last flush.
    void flush();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::size_t entries() const { return viewCount_ != 0 ? viewCount_ : ids_.size(); }
    // Whether the entries' texts are left in column_ (viewed or by rows_).
    bool inColumn() const { return viewCount_ != 0 || !rows_.empty(); }
    // Copies a viewed list's rows and IDs into rows_ and ids_.
    void unview();
    TextList texts() const;
    // Waits for a background build; a build that ran out of memory leaves
    // no index.
    void waitForIndex();
    // Drops the index, which no longer covers every entry.
    void forgetIndex();
    // The plain scan's answer, for findPrefix() while there is no index.
    int scanPrefix(std::u16string_view wanted);
    // Checks the shared texts appended since the last check; copies every
    // entry (mending that text) when one is not valid UTF-8.
    void checkShared();
    // Whether every text of `list` from `from` on is valid UTF-8.
    static bool allValid(const TextList &list, std::size_t from);
    // Copies the texts viewed in a column into the arena, mending those
    // that are not valid UTF-8.
    void copyShared();

    std::string arena_; // the copied texts, back to back
    std::vector<std::uint32_t> offsets_{0}; // of the copied texts, count() + 1
    Column column_; // the viewed texts' column, while rows_ is in use
    std::size_t columnRows_ = 0; // rows of column_ that entries view, at most
    std::vector<std::uint32_t> rows_; // per entry, its row of column_
    std::vector<std::int32_t> ids_;
    // A viewed list (appendView()), while viewCount_ is not 0: rows_ and
    // ids_ are then empty.
    const std::uint32_t *viewOrder_ = nullptr;
    std::size_t viewCount_ = 0;
    std::function<std::int32_t(std::size_t)> viewId_;
    std::vector<std::shared_ptr<const void>> owners_;
    std::size_t checked_ = 0; // entries whose texts are known to be valid UTF-8
    int shown_ = 0; // rows the views know of
    CompletionIndex index_; // of every entry, or empty since an append
    parallel::BackgroundTask indexTask_;
    // What the background build checked: entries up to backgroundChecked_
    // (0: nothing), and whether their texts were all valid.
    std::size_t backgroundChecked_ = 0;
    bool backgroundValid_ = true;
    // The last scan's prefix and answer, while the entries stay the same.
    struct ScanMemo {
        bool valid = false;
        std::u16string prefix;
        int answer = -1;
    };
    ScanMemo scanMemo_;
};

} // namespace orv
