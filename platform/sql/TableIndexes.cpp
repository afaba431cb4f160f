/*
 * Builds a column's index on first request and hands out the same one by reference afterwards.
 * Each getter tests an atomic flag, locks the column's mutex only when it is unset, and tests
 * again, so threads arriving together build once.
 */
#include "TableIndexes.h"

#include "jet/JetCollation.h"

#include <algorithm>

namespace orv::SqlTables {

const std::vector<std::uint32_t> &ColumnIndexes::ordered(std::size_t &nulls)
{
    if (orderedBuilt_.load(std::memory_order_acquire)) {
        nulls = nulls_;
        return stored_ ? *stored_ : ordered_;
    }
    std::lock_guard lock(mutex_);
    if (!orderedBuilt_.load(std::memory_order_relaxed)) {
        if (!stored_)
            ordered_ = JetCollation::general().sortedOrder(column_);
        const std::vector<std::uint32_t> &rows = stored_ ? *stored_ : ordered_;
        // Nulls lead this order, so a binary search finds their end: rows {4, 1, 0, 2} with 4 and
        // 1 null give 2.
        nulls_ = static_cast<std::size_t>(std::partition_point(rows.begin(), rows.end(),
                                              [&](std::uint32_t r) { return column_.isNull(r); })
            - rows.begin());
        // Set last: whoever reads true also sees the finished rows and nulls_. If sorting throws,
        // it stays false and the next call retries.
        orderedBuilt_.store(true, std::memory_order_release);
    }
    nulls = nulls_;
    return stored_ ? *stored_ : ordered_;
}

const NumericIndex<std::int64_t> &ColumnIndexes::integers()
{
    if (numericBuilt_.load(std::memory_order_acquire))
        return integers_;
    std::lock_guard lock(mutex_);
    if (!numericBuilt_.load(std::memory_order_relaxed)) {
        integers_ = buildNumericIndex<std::int64_t>(
            column_, [&](std::size_t r) { return column_.integer(r); });
        numericBuilt_.store(true, std::memory_order_release);
    }
    return integers_;
}

const NumericIndex<double> &ColumnIndexes::reals()
{
    if (numericBuilt_.load(std::memory_order_acquire))
        return reals_;
    std::lock_guard lock(mutex_);
    if (!numericBuilt_.load(std::memory_order_relaxed)) {
        reals_ = buildNumericIndex<double>(column_, [&](std::size_t r) { return column_.real(r); });
        numericBuilt_.store(true, std::memory_order_release);
    }
    return reals_;
}

void SharedTable::buildNumericIndexes() const
{
    for (std::size_t i = 0; i < data->columns().size(); ++i)
        buildNumericIndex(i);
}

void SharedTable::buildNumericIndex(std::size_t column) const
{
    const ColumnData &c = data->columns()[column];
    // Both getters share numericBuilt_, so the choice must follow the column's type; the wrong one
    // could set the flag and leave the right index empty.
    if (c.type() == ColumnData::Type::Integer)
        indexes[column]->integers();
    else if (c.type() == ColumnData::Type::Real)
        indexes[column]->reals();
}

} // namespace orv::SqlTables
