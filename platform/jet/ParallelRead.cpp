#include "ParallelRead.h"

#include "IndexOrder.h"
#include "IndexPages.h"
#include "RunColumns.h"
#include "TableRows.h"
#include "parallel/Parallel.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace orv::jet {

namespace {

// Below this many data pages per thread a table is read on one thread.
constexpr std::size_t kPagesPerThread = 32;
// Runs per thread, so that a slow run does not hold up the others.
constexpr std::size_t kRunsPerThread = 4;

// Hands the pages [first, last) of `pages` to `decoder`, reading runs of
// consecutive pages at once; appends the pointers of the rows handed on to
// `pointers` when given (table `definitionPage`'s).
template <class Sink>
void decodeRun(RowDecoder &decoder, PageReader &reader, const std::vector<std::uint32_t> &pages,
    std::size_t first, std::size_t last, Sink &sink, RunArray<std::uint32_t> *pointers = nullptr,
    std::uint32_t definitionPage = 0)
{
    const Geometry &g = reader.geometry();
    const std::size_t pageSize = g.pageSize;
    for (std::size_t i = first; i < last;) {
        std::uint32_t n = 1;
        while (i + n < last && n < PageReader::kRunPages && pages[i + n] == pages[i] + n)
            ++n;
        const unsigned char *bytes = reader.run(pages[i], n);
        for (std::uint32_t k = 0; k < n; ++k) {
            decoder.decodePage(pages[i + k], bytes + k * pageSize, sink);
            if (pointers)
                pointers->added(livePointers(g, definitionPage, pages[i + k], bytes + k * pageSize,
                    pointers->room(rows::kMaxPageRows)));
        }
        i += n;
    }
}

// Rows worth a thread of an index's check.
constexpr std::size_t kRowsPerCheck = 1 << 15;
// Index pointers fit 24 bits of page number.
constexpr std::uint32_t kIndexedPages = 1u << 24;

// Keeps in `table` the order of each indexed text column that its index
// gives, when the check passes (`rows`: the pointers of the table's rows).
// An index that cannot be read, or does not pass, is left alone.
void takeIndexOrders(const OpenSource &source, const TableLayout &layout,
    const std::vector<TextIndex> &indexes, std::vector<std::uint32_t> rows, unsigned threads,
    ReadCost &cost, TableData &table)
{
    const std::size_t count = rows.size();
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        const TextIndex &index = indexes[i];
        std::vector<std::uint32_t> leaf;
        try {
            if (!readLeafPointers(
                    source, index.root, layout.definitionPage, count, threads, cost, leaf))
                continue;
        } catch (const ComError &) {
            continue; // an index page outside the file, or the budget spent
        }
        // The rows' pointers go with the last index's check.
        std::vector<std::uint32_t> pointers
            = i + 1 == indexes.size() ? std::exchange(rows, {}) : rows;
        std::vector<std::uint32_t> order = checkedIndexOrder(
            table.columns()[index.column], std::move(pointers), std::move(leaf), threads);
        if (!order.empty())
            table.setStoredOrder(index.column, std::move(order));
    }
}

} // namespace

TableData readRows(const OpenSource &source, const TableLayout &layout,
    const std::vector<std::uint32_t> &pages, unsigned maxThreads, ReadCost &cost)
{
    const Geometry &g = source.source().geometry;
    bool needsLibmdb = g.version == kJet3;
    for (const ColumnLayout &c : layout.columns)
        needsLibmdb = needsLibmdb || c.mdbType == MDB_NUMERIC;
    std::unique_ptr<LibmdbRows> libmdb;
    if (needsLibmdb)
        libmdb = std::make_unique<LibmdbRows>(source.source(), layout);

    unsigned threads = parallel::threadsFor(pages.size(), kPagesPerThread);
    if (maxThreads)
        threads = std::min(threads, maxThreads);
    if (g.version == kJet3)
        threads = 1;
    const std::size_t runs = std::min(pages.size(), std::size_t{threads} * kRunsPerThread);
    auto runFirst = [&](std::size_t r) { return pages.size() * r / runs; };

    // Each worker with its own reader and decoder, taking runs in turn.
    auto eachRun = [&](auto &&perRun) {
        std::atomic<std::size_t> next{0};
        parallel::runWorkers(threads, [&](unsigned) {
            PageReader reader(source);
            PendingCost pending(cost);
            RowDecoder decoder(layout, reader, libmdb.get(), &pending);
            for (;;) {
                const std::size_t r = next++;
                if (r >= runs || parallel::stopRequested())
                    break;
                perRun(r, decoder, reader);
            }
            pending.flush();
        });
    };

    // The file's own indexes on text columns may give their order; the
    // rows' pointers are taken while the rows are read, to check it.
    const std::vector<TextIndex> indexes = g.pageCount <= kIndexedPages && pages.size() > 0
        ? textIndexes(source.source(), layout)
        : std::vector<TextIndex>();
    std::vector<RunColumns> parts;
    parts.reserve(runs);
    for (std::size_t r = 0; r < runs; ++r)
        parts.emplace_back(layout);
    std::vector<RunArray<std::uint32_t>> runPointers(indexes.empty() ? 0 : runs);
    eachRun([&](std::size_t r, RowDecoder &decoder, PageReader &reader) {
        decodeRun(decoder, reader, pages, runFirst(r), runFirst(r + 1), parts[r],
            indexes.empty() ? nullptr : &runPointers[r], layout.definitionPage);
    });
    // A pointer for every row handed on, or no index is checked.
    bool pointersWhole = !indexes.empty();
    for (std::size_t r = 0; r < runPointers.size(); ++r)
        pointersWhole = pointersWhole && runPointers[r].size() == parts[r].rows();
    TableData result = joinRuns(layout, parts, threads);
    std::vector<RunColumns>().swap(parts);
    const std::size_t rows = result.rowCount();
    if (!pointersWhole || rows < 2)
        return result;
    std::vector<std::uint32_t> pointers;
    pointers.reserve(rows);
    for (std::size_t r = 0; r < runs; ++r) {
        pointers.insert(
            pointers.end(), runPointers[r].data(), runPointers[r].data() + runPointers[r].size());
        runPointers[r].release();
    }
    takeIndexOrders(source, layout, indexes, std::move(pointers),
        parallel::threadsFor(rows, kRowsPerCheck), cost, result);
    return result;
}

} // namespace orv::jet
