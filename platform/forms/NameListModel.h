// The entries of a name box: a text and a 32-bit ID per entry, kept
// compactly so that a million entries cost a few tens of megabytes and no
// object per entry. An entry's text is UTF-8, either viewed where its owner
// keeps it (appendShared(): the names as the database stores them, no copy)
// or copied into the model's own blocks (append()).
//
// Entries appended are visible to the storage accessors at once; views
// learn of them in one batch when flush() runs (the name box calls it when
// its filling ends, and before its list is shown), so filling a million
// entries sends a single rows-inserted notification.
//
// findPrefix() answers the name box's completion through a CompletionIndex
// over the texts, built on first need or ahead of time, beside the caller,
// by buildIndexInBackground(); either way the answers are those of the
// plain scan.
#pragma once

#include "completion/CompletionIndex.h"
#include "parallel/Parallel.h"

#include <QAbstractListModel>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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
    // same characters. A text of 4 GiB or more is kept empty.
    void append(std::string_view utf8);
    void append(const QString &text);

    // Appends an entry whose text is viewed where it lies, without a copy:
    // the bytes must stay valid and unchanged until clear() or the model's
    // end, for instance by handing their owner to keep(). They are checked
    // in one batch, on several threads, by the next flush(), findPrefix(),
    // buildIndex(), buildIndexInBackground() or append(): a text that is
    // not valid UTF-8 is then copied and mended as append() does. Until
    // then utf8() gives the bytes as they came (text() is the same before
    // and after).
    void appendShared(std::string_view utf8);
    // Where a bulk append writes its entries: put(k, text, id) sets the
    // k-th entry of the range being filled.
    class Writer {
    public:
        void put(std::size_t k, std::string_view utf8, std::int32_t id)
        {
            begins_[k] = utf8.data();
            sizes_[k] = static_cast<std::uint32_t>(utf8.size());
            ids_[k] = id;
        }

    private:
        friend class NameListModel;
        const char **begins_;
        std::uint32_t *sizes_;
        std::int32_t *ids_;
    };
    // Fills the entries of the source rows [from, to): writes them, in
    // order, as entries 0, 1, ... of `out` (at most to - from of them) and
    // returns how many it wrote.
    using Filler = std::function<std::size_t(std::size_t from, std::size_t to, Writer &out)>;
    // Appends the entries of `rows` source rows at once, as that many
    // appendShared() and setId() calls in order would: `fill` is called for
    // ranges of rows that together make [0, rows), several at a time on
    // several threads, and the entries follow the order of the ranges. Texts
    // of 4 GiB or more must not be put. When `fill` throws, nothing is
    // appended and the exception reaches the caller.
    void appendShared(std::size_t rows, const Filler &fill);
    // Holds `owner` (whatever keeps shared texts alive) until clear() or
    // the model's end.
    void keep(std::shared_ptr<const void> owner);

    // Number of entries, flushed or not.
    int count() const { return static_cast<int>(ids_.size()); }

    // The entry's text (valid UTF-8 once checked); an index out of range
    // gives an empty text.
    std::string_view utf8(int index) const;
    QString text(int index) const;

    // The first entry, in list order, whose text begins with `prefix`
    // ignoring case (as CompletionIndex::beginsWith), or -1 when none does.
    // Waits for an index being built, or builds it (on as many threads as
    // the list is worth) when none is; without the memory for an index the
    // entries are scanned instead.
    int findPrefix(const QString &prefix);
    // Builds the index now, on the calling thread and its helpers.
    void buildIndex();
    // Starts building the index beside the caller and returns at once.
    // Appending or clearing waits for it first; so does findPrefix().
    void buildIndexInBackground();

    // The ID of an entry; an index out of range reads 0 and writes nothing.
    std::int32_t id(int index) const;
    void setId(int index, std::int32_t value);

    void clear();

    // Tells attached views of the entries appended since the last flush.
    void flush();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    TextList texts() const;
    // Waits for a background build; a build that ran out of memory leaves
    // no index.
    void waitForIndex();
    // Checks the shared texts appended since the last check, and mends the
    // ones that are not valid UTF-8.
    void checkShared();
    void push(std::string_view utf8);
    // A copy of the bytes in the model's own blocks.
    std::string_view store(std::string_view utf8);

    std::vector<const char *> begins_;
    std::vector<std::uint32_t> sizes_;
    std::vector<std::int32_t> ids_;
    std::vector<std::unique_ptr<char[]>> blocks_; // the copied texts
    char *blockEnd_ = nullptr; // the end of the last block
    std::size_t blockFree_ = 0; // bytes left before it
    std::vector<std::shared_ptr<const void>> owners_;
    std::size_t checked_ = 0; // entries whose texts are known to be valid UTF-8
    int shown_ = 0; // rows the views know of
    CompletionIndex index_; // of every entry, or empty since an append
    parallel::BackgroundTask indexTask_;
};

} // namespace orv
