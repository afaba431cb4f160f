#include "ParallelRead.h"

#include "IndexOrder.h"
#include "IndexPages.h"
#include "TableRows.h"
#include "parallel/Parallel.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace orv::jet {

namespace {

// Below this many data pages per thread a table is read on one thread.
constexpr std::size_t kPagesPerThread = 32;
// Runs per thread, so that a slow run does not hold up the others.
constexpr std::size_t kRunsPerThread = 4;

// The first pass: rows, and per column its Nulls, texts and text bytes,
// and, while there are few, its distinct texts.
struct Count {
    explicit Count(std::size_t columns)
        : bytes(columns, 0)
        , texts(columns, 0)
        , nulls(columns, 0)
        , distinct(columns)
        , many(columns, false)
    {
    }
    void null(std::size_t c) { ++nulls[c]; }
    void integer(std::size_t, std::int64_t) { }
    void real(std::size_t, double) { }
    void jetText(std::size_t c, const unsigned char *p, std::size_t n)
    {
        ++texts[c];
        if (many[c]) {
            bytes[c] += jetTextLength(p, n);
            return;
        }
        // UTF-8 takes at most two bytes per byte of Jet text.
        if (scratch.size() < 2 * n)
            scratch.resize(2 * n);
        const std::size_t length = jetTextToUtf8(p, n, scratch.data());
        bytes[c] += length;
        note(c, std::string_view(scratch.data(), length));
    }
    void utf8(std::size_t c, std::string_view s)
    {
        bytes[c] += s.size();
        ++texts[c];
        if (!many[c])
            note(c, s);
    }
    void endRow() { ++rows; }

    void note(std::size_t c, std::string_view s)
    {
        if (s.empty())
            return;
        if (distinct[c].find(s) == distinct[c].end())
            distinct[c].emplace(s);
        if (distinct[c].size() >= ColumnData::kMaxCodes) {
            many[c] = true;
            distinct[c] = {};
        }
    }

    std::size_t rows = 0;
    std::vector<std::size_t> bytes;
    std::vector<std::size_t> texts;
    std::vector<std::size_t> nulls;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const
        {
            return std::hash<std::string_view>()(s);
        }
    };
    std::vector<std::unordered_set<std::string, Hash, std::equal_to<>>> distinct; // non-empty ones
    std::vector<bool> many; // too many distinct texts to code
    std::string scratch;
};

// How a text column is kept: its distinct texts ("" first) when coded.
struct Coding {
    std::vector<std::string> texts;
    std::unordered_map<std::string_view, std::uint8_t> codes; // into texts
};

// The second pass: the values of one run written in place, from its first
// row and, in each text column, its first byte on. Refuses to write past
// what the first pass counted, and a text that a coded column lacks.
class Fill {
public:
    Fill(std::vector<ColumnData> &columns, const std::vector<Coding> &codings,
        const std::vector<bool> &allNull, std::size_t firstRow, const Count &count,
        const std::vector<std::size_t> &firstByte)
        : columns_(columns)
        , codings_(codings)
        , allNull_(allNull)
        , row_(firstRow)
        , endRow_(firstRow + count.rows)
        , pos_(firstByte)
        , end_(firstByte)
    {
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (!columns[c].coded())
                end_[c] += count.bytes[c];
    }
    void null(std::size_t c)
    {
        check();
        if (allNull_[c])
            return;
        ColumnData &col = columns_[c];
        col.setNull(row_);
        if (col.holdsText())
            col.setTextEnd(row_, static_cast<std::uint32_t>(pos_[c]));
    }
    void integer(std::size_t c, std::int64_t v)
    {
        check();
        columns_[c].setInteger(row_, static_cast<std::int32_t>(v));
    }
    void real(std::size_t c, double v)
    {
        check();
        columns_[c].setReal(row_, v);
    }
    void jetText(std::size_t c, const unsigned char *p, std::size_t n)
    {
        check();
        ColumnData &col = columns_[c];
        if (col.coded()) {
            if (scratch_.size() < 2 * n)
                scratch_.resize(2 * n);
            code(c, std::string_view(scratch_.data(), jetTextToUtf8(p, n, scratch_.data())));
            return;
        }
        // UTF-8 takes at most two bytes per byte of Jet text; near the end
        // of the run's room the exact length is asked first.
        if (end_[c] - pos_[c] < 2 * n && jetTextLength(p, n) > end_[c] - pos_[c])
            changed();
        if (!col.holdsText())
            changed();
        pos_[c] += jetTextToUtf8(p, n, col.textData() + pos_[c]);
        col.setTextEnd(row_, static_cast<std::uint32_t>(pos_[c]));
    }
    void utf8(std::size_t c, std::string_view s)
    {
        check();
        ColumnData &col = columns_[c];
        if (col.coded()) {
            code(c, s);
            return;
        }
        if (s.size() > end_[c] - pos_[c] || !col.holdsText())
            changed();
        std::copy(s.begin(), s.end(), col.textData() + pos_[c]);
        pos_[c] += s.size();
        col.setTextEnd(row_, static_cast<std::uint32_t>(pos_[c]));
    }
    void endRow() { ++row_; }
    // True when the run gave what the first pass counted.
    bool complete() const { return row_ == endRow_ && pos_ == end_; }

private:
    void check() const
    {
        if (row_ >= endRow_)
            changed();
    }
    void code(std::size_t c, std::string_view s)
    {
        const auto &codes = codings_[c].codes;
        const auto it = codes.find(s);
        if (it == codes.end())
            changed();
        columns_[c].setCode(row_, it->second);
    }
    [[noreturn]] static void changed() { damaged("the table changed while it was read"); }

    std::vector<ColumnData> &columns_;
    const std::vector<Coding> &codings_;
    const std::vector<bool> &allNull_;
    std::size_t row_;
    const std::size_t endRow_;
    std::vector<std::size_t> pos_;
    std::vector<std::size_t> end_;
    std::string scratch_;
};

// Hands the pages [first, last) of `pages` to `decoder`, reading runs of
// consecutive pages at once; appends the pointers of the rows handed on to
// `pointers` when given (table `definitionPage`'s).
template <class Sink>
void decodeRun(RowDecoder &decoder, PageReader &reader, const std::vector<std::uint32_t> &pages,
    std::size_t first, std::size_t last, Sink &sink, std::vector<std::uint32_t> *pointers = nullptr,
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
                appendLivePointers(
                    g, definitionPage, pages[i + k], bytes + k * pageSize, *pointers);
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
    const std::size_t columns = layout.columns.size();

    // Each worker with its own reader and decoder, taking runs in turn.
    auto eachRun = [&](auto &&perRun, bool charged) {
        std::atomic<std::size_t> next{0};
        parallel::runWorkers(threads, [&](unsigned) {
            PageReader reader(source);
            PendingCost pending(cost);
            RowDecoder decoder(layout, reader, libmdb.get(), charged ? &pending : nullptr);
            for (;;) {
                const std::size_t r = next++;
                if (r >= runs || parallel::stopRequested())
                    break;
                perRun(r, decoder, reader);
            }
            pending.flush();
        });
    };

    std::vector<Count> counts(runs, Count(columns));
    eachRun(
        [&](std::size_t r, RowDecoder &decoder, PageReader &reader) {
            decodeRun(decoder, reader, pages, runFirst(r), runFirst(r + 1), counts[r]);
        },
        true);

    // Where each run starts, in rows and in the bytes of each text column.
    std::vector<std::size_t> firstRow(runs + 1, 0);
    std::vector<std::vector<std::size_t>> firstByte(runs + 1, std::vector<std::size_t>(columns, 0));
    std::vector<std::size_t> texts(columns, 0), nulls(columns, 0);
    for (std::size_t r = 0; r < runs; ++r) {
        firstRow[r + 1] = firstRow[r] + counts[r].rows;
        for (std::size_t c = 0; c < columns; ++c) {
            firstByte[r + 1][c] = firstByte[r][c] + counts[r].bytes[c];
            texts[c] += counts[r].texts[c];
            nulls[c] += counts[r].nulls[c];
        }
    }
    const std::size_t rows = firstRow[runs];
    for (std::size_t c = 0; c < columns; ++c)
        if (firstByte[runs][c] > std::numeric_limits<std::uint32_t>::max())
            damaged("a column of table " + layout.name + " holds too much text");

    // A text column of few distinct texts keeps each once and a code per
    // row, when that takes less room than an offset per row.
    std::vector<Coding> codings(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        if (layout.columns[c].type != ColumnData::Type::Text || texts[c] == 0)
            continue;
        std::set<std::string, std::less<>> all;
        bool many = false;
        for (std::size_t r = 0; r < runs && !many; ++r) {
            many = counts[r].many[c];
            all.insert(counts[r].distinct[c].begin(), counts[r].distinct[c].end());
            many = many || all.size() >= ColumnData::kMaxCodes;
        }
        std::size_t codedBytes = 0;
        for (const std::string &t : all)
            codedBytes += t.size() + sizeof(std::uint32_t);
        if (many || rows + codedBytes >= rows * sizeof(std::uint32_t) + firstByte[runs][c])
            continue;
        Coding &coding = codings[c];
        coding.texts.push_back("");
        coding.texts.insert(coding.texts.end(), all.begin(), all.end());
        for (std::size_t i = 0; i < coding.texts.size(); ++i)
            coding.codes.emplace(std::string_view(coding.texts[i]), static_cast<std::uint8_t>(i));
    }

    TableData result(layout.name);
    std::vector<ColumnData> &out = result.columns();
    out.reserve(columns);
    std::vector<bool> allNull(columns, false);
    for (std::size_t c = 0; c < columns; ++c) {
        out.emplace_back(layout.columns[c].name, layout.columns[c].type);
        allNull[c] = rows > 0 && nulls[c] == rows;
        if (!codings[c].texts.empty()) {
            out.back().prepareCoded(rows,
                std::vector<std::string_view>(codings[c].texts.begin(), codings[c].texts.end()));
            continue;
        }
        const int type = layout.columns[c].mdbType;
        out.back().prepare(rows, firstByte[runs][c], texts[c] > 0, allNull[c],
            type == MDB_BOOL || type == MDB_BYTE || type == MDB_INT);
    }
    if (runs == 0)
        return result;

    // The file's own indexes on text columns may give their order; the
    // rows' pointers are taken while the rows are written, to check it.
    const std::vector<TextIndex> indexes = g.pageCount <= kIndexedPages && rows > 1
        ? textIndexes(source.source(), layout)
        : std::vector<TextIndex>();
    std::vector<std::uint32_t> pointers(indexes.empty() ? 0 : rows);
    std::atomic<bool> pointersWhole{true};
    eachRun(
        [&](std::size_t r, RowDecoder &decoder, PageReader &reader) {
            Fill fill(out, codings, allNull, firstRow[r], counts[r], firstByte[r]);
            std::vector<std::uint32_t> runPointers;
            decodeRun(decoder, reader, pages, runFirst(r), runFirst(r + 1), fill,
                indexes.empty() ? nullptr : &runPointers, layout.definitionPage);
            if (!fill.complete())
                damaged("the table changed while it was read");
            if (indexes.empty())
                return;
            if (runPointers.size() != counts[r].rows)
                pointersWhole = false;
            else
                std::copy(runPointers.begin(), runPointers.end(),
                    pointers.begin() + static_cast<std::ptrdiff_t>(firstRow[r]));
        },
        false);
    if (!indexes.empty() && pointersWhole)
        takeIndexOrders(source, layout, indexes, std::move(pointers),
            parallel::threadsFor(rows, kRowsPerCheck), cost, result);
    return result;
}

} // namespace orv::jet
