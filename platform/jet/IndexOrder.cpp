#include "IndexOrder.h"

#include "JetCollation.h"
#include "parallel/Parallel.h"

#include <algorithm>
#include <atomic>

namespace orv::jet {

namespace {

constexpr std::size_t kChunk = 1 << 14; // rows checked by one task
constexpr std::uint32_t kNone = UINT32_MAX;

// Where each data page's rows begin among the table's rows; false when a
// page's rows are not all together (a page listed twice).
bool pageStarts(const std::vector<std::uint32_t> &rows, std::vector<std::uint32_t> &first)
{
    std::uint32_t pages = 0;
    for (const std::uint32_t p : rows)
        pages = std::max(pages, (p >> 8) + 1);
    first.assign(pages, kNone);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::uint32_t page = rows[r] >> 8;
        if (r > 0 && rows[r - 1] >> 8 == page)
            continue;
        if (first[page] != kNone)
            return false;
        first[page] = static_cast<std::uint32_t>(r);
    }
    return true;
}

// The row that `pointer` points to, or kNone.
std::uint32_t rowOf(std::uint32_t pointer, const std::vector<std::uint32_t> &rows,
    const std::vector<std::uint32_t> &first)
{
    const std::uint32_t page = pointer >> 8;
    if (pointer == 0 || page >= first.size() || first[page] == kNone)
        return kNone;
    const std::size_t from = first[page];
    // The rows of a page come in slot order, most slots live: the slot's
    // place is tried first.
    const std::size_t guess = from + (pointer & 0xff);
    if (guess < rows.size() && rows[guess] == pointer)
        return static_cast<std::uint32_t>(guess);
    std::size_t to = from;
    while (to < rows.size() && rows[to] >> 8 == page)
        ++to;
    const auto begin = rows.begin() + static_cast<std::ptrdiff_t>(from);
    const auto end = rows.begin() + static_cast<std::ptrdiff_t>(to);
    const auto it = std::lower_bound(begin, end, pointer);
    return it != end && *it == pointer ? static_cast<std::uint32_t>(it - rows.begin()) : kNone;
}

// Whether row b may follow row a in the engine's order with ties in row
// order.
bool inOrder(const ColumnData &column, const JetCollation &jet, std::uint32_t a, std::uint32_t b)
{
    const bool aNull = column.isNull(a);
    const bool bNull = column.isNull(b);
    if (aNull || bNull)
        return aNull && (!bNull || a < b);
    const int c = jet.compare(column.text(a), column.text(b));
    return c < 0 || (c == 0 && a < b);
}

// The rows in index order lie all over the column: the processor is asked
// to start loading the offsets of the row 16 places on and the text of the
// row 8 places on, so that the loads overlap. A hint only.
void prefetchAhead(const ColumnData &column, const std::vector<std::uint32_t> &order, std::size_t k)
{
#if defined(__GNUC__) || defined(__clang__)
    if (!column.holdsText())
        return;
    const std::uint32_t *offsets = column.textOffsets();
    if (k + 16 < order.size())
        __builtin_prefetch(offsets + order[k + 16]);
    if (k + 8 < order.size())
        __builtin_prefetch(column.textBytes().data() + offsets[order[k + 8]]);
#else
    (void)column;
    (void)order;
    (void)k;
#endif
}

} // namespace

std::vector<std::uint32_t> checkedIndexOrder(const ColumnData &column,
    std::vector<std::uint32_t> rows, std::vector<std::uint32_t> leaf, unsigned threads)
{
    const std::size_t n = rows.size();
    if (leaf.size() != n || column.size() != n || column.type() != ColumnData::Type::Text
        || n >= kNone)
        return {};
    std::vector<std::uint32_t> first;
    if (!pageStarts(rows, first))
        return {};
    // The leaf's pointers become rows in place.
    std::vector<std::uint32_t> &order = leaf;
    std::atomic<bool> failed{false};
    const std::size_t tasks = (n + kChunk - 1) / kChunk;
    parallel::forEachTask(tasks, threads, [&](std::size_t t) {
        const std::size_t end = std::min(n, (t + 1) * kChunk);
        for (std::size_t k = t * kChunk; k < end && !failed.load(std::memory_order_relaxed); ++k) {
            const std::uint32_t r = rowOf(order[k], rows, first);
            if (r == kNone)
                failed = true;
            else
                order[k] = r;
        }
    });
    if (failed)
        return {};
    rows = {};
    first = {};
    // Each row once follows from the order: as many entries as rows, and
    // every neighbour after the one before it, ties by a greater row, so no
    // row can come twice, and none is missing.
    const JetCollation &jet = JetCollation::general();
    parallel::forEachTask(tasks, threads, [&](std::size_t t) {
        const std::size_t end = std::min(n, (t + 1) * kChunk);
        for (std::size_t k = std::max<std::size_t>(1, t * kChunk);
             k < end && !failed.load(std::memory_order_relaxed); ++k) {
            prefetchAhead(column, order, k);
            if (!inOrder(column, jet, order[k - 1], order[k]))
                failed = true;
        }
    });
    if (failed)
        return {};
    return order;
}

} // namespace orv::jet
