#include "IndexOrder.h"

#include "JetCollation.h"
#include "parallel/Parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string_view>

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

// Whether row b, with text tb, may follow row a, with text ta, in the
// engine's order with ties in row order (a Null text first).
bool inOrder(const JetCollation &jet, std::uint32_t a, const std::string_view *ta, std::uint32_t b,
    const std::string_view *tb)
{
    if (ta == nullptr || tb == nullptr)
        return ta == nullptr && (tb != nullptr || a < b);
    const int c = jet.compare(*ta, *tb);
    return c < 0 || (c == 0 && a < b);
}

// The texts of a few rows in index order, found before they are compared:
// the rows lie all over the column, and where each text lies, then the
// texts themselves, are asked for all at once, in loops short enough for
// the processor to fetch them together, where comparing each pair before
// reading the next would wait for each in turn.
struct Batch {
    static constexpr std::size_t kRows = 64;
    std::array<std::string_view, kRows> text{};
    std::array<bool, kRows> null{};

    // Rows order[from, to), to - from <= kRows.
    void gather(const ColumnData &column, const std::vector<std::uint32_t> &order, std::size_t from,
        std::size_t to)
    {
        const std::size_t n = to - from;
        if (!column.holdsText()) {
            for (std::size_t k = 0; k < n; ++k) {
                null[k] = column.isNull(order[from + k]);
                text[k] = column.text(order[from + k]);
            }
            return;
        }
        const std::uint32_t *offsets = column.textOffsets();
        const char *bytes = column.textBytes().data();
        std::array<std::uint32_t, kRows> begin{}, end{};
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint32_t row = order[from + k];
            begin[k] = offsets[row];
            end[k] = offsets[row + 1];
            null[k] = column.isNull(row);
        }
        // Each text's first and last bytes read (a hint to prefetch is not
        // always taken).
        unsigned touched = 0;
        for (std::size_t k = 0; k < n; ++k) {
            text[k] = std::string_view(bytes + begin[k], end[k] - begin[k]);
            if (!text[k].empty())
                touched += static_cast<unsigned char>(text[k].front())
                    ^ static_cast<unsigned char>(text[k].back());
        }
        sink = touched;
    }
    // What the reads above sum to, kept so that they are made.
    volatile unsigned sink = 0;
    const std::string_view *at(std::size_t k) const { return null[k] ? nullptr : &text[k]; }
};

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
        Batch batch;
        // Each batch begins with the last row of the one before (of the
        // task before, for the first).
        for (std::size_t from = t == 0 ? 0 : t * kChunk - 1;
             from + 1 < end && !failed.load(std::memory_order_relaxed); from += Batch::kRows - 1) {
            const std::size_t to = std::min(end, from + Batch::kRows);
            batch.gather(column, order, from, to);
            for (std::size_t k = from + 1; k < to; ++k)
                if (!inOrder(
                        jet, order[k - 1], batch.at(k - 1 - from), order[k], batch.at(k - from))) {
                    failed = true;
                    break;
                }
        }
    });
    if (failed)
        return {};
    return order;
}

} // namespace orv::jet
