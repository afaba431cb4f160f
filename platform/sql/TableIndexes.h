// The indexes of the tables that SqlTables shows SQLite (inside orv_sql):
// each column's, built the first time a query needs it, or all the numeric
// ones together beside the program.
#pragma once

#include "jet/TableData.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace orv::SqlTables {

// A numeric column's non-null rows ordered by value (ties in row order),
// searched through the column's own values. NaN is left out: it equals
// nothing. A column whose rows are all non-null and already in order (the
// usual key column) needs no list at all: position i is row i.
template <typename K> struct NumericIndex {
    bool identity = false;
    std::vector<std::uint32_t> rows; // empty when `identity`
    std::size_t size() const { return identity ? count : rows.size(); }
    std::size_t count = 0;
};

template <typename K, typename Get> NumericIndex<K> buildNumericIndex(const ColumnData &c, Get get)
{
    auto usable = [&](std::size_t r) {
        if (c.isNull(r))
            return false;
        if constexpr (std::is_floating_point_v<K>)
            return !std::isnan(get(r));
        return true;
    };
    NumericIndex<K> index;
    bool inOrder = true;
    for (std::size_t r = 0; r < c.size() && inOrder; ++r)
        inOrder = usable(r) && (r == 0 || !(get(r) < get(r - 1)));
    if (inOrder) {
        index.identity = true;
        index.count = c.size();
        return index;
    }
    for (std::size_t r = 0; r < c.size(); ++r)
        if (usable(r))
            index.rows.push_back(static_cast<std::uint32_t>(r));
    index.rows.shrink_to_fit();
    std::stable_sort(index.rows.begin(), index.rows.end(),
        [&](std::uint32_t a, std::uint32_t b) { return get(a) < get(b); });
    return index;
}

// The indexes of one column, each built on first use and safe to ask for
// from several threads. A text column has its rows in the engine's order
// (Null first), which serves both ORDER BY and equality; a numeric column
// has a NumericIndex.
class ColumnIndexes {
public:
    // `stored`: the column's rows in the engine's order as the file's own
    // index gave them (TableData::storedOrder()), or null.
    explicit ColumnIndexes(const ColumnData &column, const std::vector<std::uint32_t> *stored)
        : column_(column)
        , stored_(stored)
    {
    }

    // The text column's rows in the engine's order; `nulls` of them first.
    // Sorted here unless the reader took them from the file's index.
    const std::vector<std::uint32_t> &ordered(std::size_t &nulls);
    const NumericIndex<std::int64_t> &integers();
    const NumericIndex<double> &reals();

private:
    const ColumnData &column_;
    const std::vector<std::uint32_t> *stored_;
    std::mutex mutex_;
    // Set once an index is built, read without the mutex: a lookup from
    // one of several connections on the same tables does not wait for the
    // others' lookups.
    std::atomic<bool> orderedBuilt_{false};
    std::atomic<bool> numericBuilt_{false};
    std::vector<std::uint32_t> ordered_;
    std::size_t nulls_ = 0;
    NumericIndex<std::int64_t> integers_;
    NumericIndex<double> reals_;
};

// One table as SQLite sees it: the rows and their lazily built indexes.
struct SharedTable {
    explicit SharedTable(std::shared_ptr<const TableData> d)
        : data(std::move(d))
    {
        indexes.reserve(data->columns().size());
        for (std::size_t i = 0; i < data->columns().size(); ++i)
            indexes.push_back(
                std::make_unique<ColumnIndexes>(data->columns()[i], data->storedOrder(i)));
    }
    std::shared_ptr<const TableData> data;
    std::vector<std::unique_ptr<ColumnIndexes>> indexes;

    // Builds the index of every numeric column that has none yet.
    void buildNumericIndexes() const;
    // Builds column `column`'s index when it is numeric and has none yet.
    void buildNumericIndex(std::size_t column) const;
};

} // namespace orv::SqlTables
