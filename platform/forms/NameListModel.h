// The entries of a name box: a text and a 32-bit item data per entry, kept
// compactly (the texts as UTF-8 in one arena) so that a million entries cost
// a few tens of megabytes and no object per entry.
//
// Entries appended with append() are visible to the storage accessors at
// once; views learn of them in one batch when flush() runs (the name box
// calls it before it is shown and whenever it reads its count), so filling
// a million entries sends a single rows-inserted notification.
//
// findPrefix() answers the name box's completion through a CompletionIndex
// over the arena, built when first needed after entries were added.
#pragma once

#include "completion/CompletionIndex.h"

#include <QAbstractListModel>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class NameListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit NameListModel(QObject *parent = nullptr);

    // Appends an entry; its index is the previous number of entries. Bytes
    // that are not valid UTF-8 are kept as U+FFFD, as QString reads them, so
    // text() and the completion always see the same characters. When the
    // arena would pass 4 GiB the entry is kept with an empty text.
    void append(std::string_view utf8);
    void append(const QString &text);

    // Number of entries, flushed or not.
    int count() const { return static_cast<int>(data_.size()); }

    // The entry's text (as stored: valid UTF-8); an index out of range gives
    // an empty text.
    std::string_view utf8(int index) const;
    QString text(int index) const;

    // The first entry, in list order, whose text begins with `prefix`
    // ignoring case (as CompletionIndex::beginsWith), or -1 when none does.
    // The first call after entries were added builds the index (on as many
    // cores as the list is worth); buildIndex() does that ahead of time.
    // Without the memory for an index the entries are scanned instead.
    int findPrefix(const QString &prefix) const;
    void buildIndex() const;

    // Item data of an entry; an index out of range reads 0 and writes nothing.
    std::int32_t itemData(int index) const;
    void setItemData(int index, std::int32_t value);
    using QAbstractListModel::itemData; // the roles of a model index, as Qt has them
    using QAbstractListModel::setItemData;

    void clear();

    // Tells attached views of the entries appended since the last flush.
    void flush();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    TextList texts() const;

    std::string arena_;
    std::vector<std::uint32_t> offsets_{0};
    std::vector<std::int32_t> data_;
    int shown_ = 0; // rows the views know of
    mutable CompletionIndex index_; // of every entry, or empty since an append
};

} // namespace orv
