// The rows of a query that reads stored columns of one table as they are,
// all of them at once, without stepping through them (see
// Recordset::ReadStoredRows): what result column j holds at result row k,
// read where the table keeps it.
#pragma once

#include "jet/TableData.h"
#include "jet/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

class StoredRows {
public:
    // The number of rows and of result columns.
    std::size_t count() const { return count_; }
    std::size_t columnCount() const { return columns_.size(); }

    // The value at result row `k` (< count()) of result column `j`
    // (< columnCount()), as Recordset::Fields(j) would give it on that row.
    Value value(std::size_t j, std::size_t k) const;
    bool isNull(std::size_t j, std::size_t k) const { return columns_[j]->isNull(row(k)); }
    // The number of a column of whole numbers, without making a Value: false
    // (`out` left alone) for a Null row or a column of another type.
    bool integer(std::size_t j, std::size_t k, std::int64_t &out) const
    {
        const ColumnData &c = *columns_[j];
        const std::size_t r = row(k);
        if (c.type() != ColumnData::Type::Integer || c.isNull(r))
            return false;
        out = c.integer(r);
        return true;
    }

    // A text column that keeps every row's text of its own, back to back:
    // the text of result row k is bytes[offsets[textRow(k)]] up to
    // bytes[offsets[textRow(k) + 1]] (empty for a Null row). False, and
    // `out` left alone, for any other column (numbers, or a column that
    // keeps each of its few distinct texts once).
    struct Texts {
        const char *bytes = nullptr;
        const std::uint32_t *offsets = nullptr;
    };
    bool texts(std::size_t j, Texts &out) const;
    std::uint32_t textRow(std::size_t k) const
    {
        return rows_ ? rows_[first_ + k] : static_cast<std::uint32_t>(first_ + k);
    }

    // The text rows of every result row at once: textRow(k) is out[k], or
    // k itself when `out` is set to null. False, and `out` left alone, when
    // the rows are a run that does not start at the first.
    bool textRows(const std::uint32_t *&out) const
    {
        if (!rows_ && first_ != 0)
            return false;
        out = rows_ ? rows_ + first_ : nullptr;
        return true;
    }

    // What keeps the rows and their texts alive, whatever the recordset and
    // its connection do meanwhile: the rows stay valid while a copy is kept.
    const std::shared_ptr<const void> &owner() const { return owner_; }

private:
    friend class Recordset;
    std::size_t row(std::size_t k) const { return textRow(k); }

    std::vector<const ColumnData *> columns_;
    const std::uint32_t *rows_ = nullptr; // null: the rows first_, first_ + 1, ...
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::shared_ptr<const void> owner_;
};

} // namespace orv
