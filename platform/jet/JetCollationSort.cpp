// JetCollation::sortedOrder(): the rows of a text column in the engine's
// order, by chunks of their sort keys, in parallel for large columns.
#include "JetCollation.h"

#include "JetCollationKey.h"
#include "parallel/Parallel.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace orv {

namespace {

using jetcollation::compareTexts;
using jetcollation::KeyBuilder;
using jetcollation::threadBuilder;

// A row in sortedOrder(): 20 bytes of its key (bytes 20*d .. 20*d+19 when
// sorting at depth d), zero-padded and read big-endian, and the row number.
struct Entry {
    std::uint64_t hi;
    std::uint64_t mid;
    std::uint32_t lo;
    std::uint32_t row;
};
static_assert(sizeof(Entry) == 24);

constexpr std::size_t kChunkBytes = 20;

// Sets e's chunk from bytes [from, from + 20) of `key`.
void setChunk(Entry &e, const std::string &key, std::size_t from)
{
    auto byte = [&](std::size_t i) -> std::uint64_t {
        return i < key.size() ? static_cast<std::uint8_t>(key[i]) : 0;
    };
    std::uint64_t hi = 0, mid = 0;
    std::uint32_t lo = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        hi = (hi << 8) | byte(i);
    for (std::size_t i = from + 8; i < from + 16; ++i)
        mid = (mid << 8) | byte(i);
    for (std::size_t i = from + 16; i < from + kChunkBytes; ++i)
        lo = (lo << 8) | static_cast<std::uint32_t>(byte(i));
    e.hi = hi;
    e.mid = mid;
    e.lo = lo;
}

bool sameChunk(const Entry &a, const Entry &b)
{
    return a.hi == b.hi && a.mid == b.mid && a.lo == b.lo;
}

// The orders on entries, as function objects so that the sorts inline them.
// By chunk alone:
constexpr auto chunkLess = [](const Entry &a, const Entry &b) {
    if (a.hi != b.hi)
        return a.hi < b.hi;
    if (a.mid != b.mid)
        return a.mid < b.mid;
    return a.lo < b.lo;
};
// Chunk first, row second, a total order:
constexpr auto entryLess = [](const Entry &a, const Entry &b) {
    if (!sameChunk(a, b))
        return chunkLess(a, b);
    return a.row < b.row;
};

// Keys have no 00 byte, so a chunk whose last byte is 00 holds the end of
// the key (the all-zero chunk of a Null included): entries with that chunk
// have equal keys.
bool chunkEndsKey(const Entry &e)
{
    return (e.lo & 0xFF) == 0;
}

// The first chunk of `row`'s key into e (all zero for a Null, below every
// key); `key` is scratch space.
void firstChunk(
    const ColumnData &column, std::uint32_t row, Entry &e, KeyBuilder &builder, std::string &key)
{
    e.row = row;
    if (column.type() != ColumnData::Type::Text || column.isNull(row)) {
        e.hi = e.mid = 0;
        e.lo = 0;
        return;
    }
    key.clear();
    builder.append(column.text(row), key, kChunkBytes);
    setChunk(e, key, 0);
}

// Rows are visited in key order, far from their neighbours in memory: ask
// for the text of a row a few entries ahead while working on this one.
void prefetchText(const ColumnData &column, const Entry *e, const Entry *last)
{
    constexpr std::ptrdiff_t kAhead = 12;
    if (last - e > kAhead)
        __builtin_prefetch(column.text(e[kAhead].row).data());
}

// Runs deeper than this many chunks are sorted by whole keys.
constexpr std::size_t kMaxChunkDepth = 2;
// Runs of more rows than this are sorted by comparing texts, not by keys
// held for every row.
constexpr std::size_t kMaxWholeKeyRows = 16384;
constexpr std::size_t kResolved = std::size_t(-1);

// Sorts [first, last), rows of text, by whole keys and row; numbers their
// distinct keys from `distinct` on into ranks[row] when asked; returns the
// next number.
std::uint32_t sortByWholeKeys(const ColumnData &column, Entry *first, Entry *last,
    KeyBuilder &builder, std::uint32_t distinct, std::vector<std::uint32_t> *ranks)
{
    const std::size_t count = static_cast<std::size_t>(last - first);
    std::sort(first, last, [](const Entry &a, const Entry &b) { return a.row < b.row; });
    if (count > kMaxWholeKeyRows) {
        // Many rows with long equal beginnings (the same text again and
        // again, at worst): compare texts rather than hold all their keys.
        std::stable_sort(first, last, [&](const Entry &a, const Entry &b) {
            return compareTexts(column.text(a.row), column.text(b.row)) < 0;
        });
        for (Entry *e = first; e != last; ++e) {
            if (e != first && compareTexts(column.text(e[-1].row), column.text(e->row)) != 0)
                ++distinct;
            if (ranks)
                (*ranks)[e->row] = distinct;
        }
        return distinct + 1;
    }
    std::string arena;
    std::vector<std::size_t> offsets(1, 0);
    for (Entry *e = first; e != last; ++e) {
        prefetchText(column, e, last);
        builder.append(column.text(e->row), arena, std::size_t(-1));
        offsets.push_back(arena.size());
    }
    auto keyOf = [&](std::uint32_t i) {
        return std::string_view(arena).substr(offsets[i], offsets[i + 1] - offsets[i]);
    };
    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i)
        order[i] = i;
    // In row order now, so a stable sort keeps ties in row order.
    std::stable_sort(order.begin(), order.end(),
        [&](std::uint32_t a, std::uint32_t b) { return keyOf(a) < keyOf(b); });
    std::vector<std::uint32_t> rows(count);
    for (std::size_t i = 0; i < count; ++i)
        rows[i] = first[order[i]].row;
    for (std::size_t i = 0; i < count; ++i) {
        first[i].row = rows[i];
        if (i > 0 && keyOf(order[i]) != keyOf(order[i - 1]))
            ++distinct;
        if (ranks)
            (*ranks)[rows[i]] = distinct;
    }
    return distinct + 1;
}

// Shifts the ranks of `rows` by `by`, Nulls kept at 0 and texts numbered
// from 1.
void shiftRanks(const ColumnData &column, const std::uint32_t *rows, std::size_t count,
    std::uint32_t by, std::vector<std::uint32_t> &ranks)
{
    const bool text = column.type() == ColumnData::Type::Text;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t row = rows[i];
        if (!text || column.isNull(row))
            ranks[row] = 0;
        else
            ranks[row] += by;
    }
}

// Sorts [first, last), whose entries hold their first chunk, into the final
// order: by chunk and row, then each run of equal chunks that does not end
// its keys again by the next chunk, and so on (most runs end after two or
// three chunks). Numbers the distinct keys of the range 0, 1, ... (Nulls
// count as one key) into ranks[row] when asked, and returns how many there
// are.
std::uint32_t sortRange(
    const ColumnData &column, Entry *first, Entry *last, std::vector<std::uint32_t> *ranks)
{
    struct Run {
        Entry *first;
        Entry *last;
        std::size_t depth;
    };
    KeyBuilder &builder = threadBuilder();
    std::string key;
    std::vector<Run> todo{{first, last, 0}};
    std::uint32_t distinct = 0;
    // Runs are taken last-in first-out and pushed in reverse, so keys are
    // met, and numbered, in order.
    while (!todo.empty()) {
        const Run r = todo.back();
        todo.pop_back();
        if (r.depth >= kMaxChunkDepth) {
            // Long equal beginnings: whole keys, once per row, so that the
            // work stays in proportion to the keys' length.
            distinct = sortByWholeKeys(column, r.first, r.last, builder, distinct, ranks);
        } else {
            if (r.depth > 0) {
                const std::size_t from = r.depth * kChunkBytes;
                for (Entry *e = r.first; e != r.last; ++e) {
                    prefetchText(column, e, r.last);
                    key.clear();
                    builder.append(column.text(e->row), key, from + kChunkBytes);
                    setChunk(*e, key, from);
                }
            }
            std::sort(r.first, r.last, entryLess);
            const std::size_t pushed = todo.size();
            for (Entry *run = r.first; run != r.last;) {
                Entry *end = run + 1;
                while (end != r.last && sameChunk(*run, *end))
                    ++end;
                // A run that is one row or ends its keys is resolved here
                // and numbered when its turn comes (below).
                const bool resolved = end - run == 1 || chunkEndsKey(*run);
                todo.push_back({run, end, resolved ? kResolved : r.depth + 1});
                run = end;
            }
            std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(pushed), todo.end());
        }
        while (!todo.empty() && todo.back().depth == kResolved) {
            const Run done = todo.back();
            todo.pop_back();
            if (ranks) {
                for (Entry *e = done.first; e != done.last; ++e)
                    (*ranks)[e->row] = distinct;
            }
            ++distinct;
        }
    }
    return distinct;
}

} // namespace

// A sample sort that holds little besides the result: a sample of the rows
// gives splitters between buckets of about equal size; one pass over the
// rows, in parallel, gives each row its bucket (a byte a row) and the rows
// are placed bucket by bucket, in row order, in the result; then each
// bucket is sorted on its own, on whichever thread is free, with entries
// (24 bytes a row) for that bucket only, and its rows written back in
// order. Equal first chunks always share a bucket.
std::vector<std::uint32_t> JetCollation::sortedOrder(
    const ColumnData &column, std::vector<std::uint32_t> *ranks) const
{
    constexpr std::size_t kRowsPerThread = 16384;
    constexpr std::size_t kSamplesPerBucket = 64;
    constexpr std::size_t kRowsPerBucket = 4096;
    const std::size_t n = std::min<std::size_t>(column.size(), UINT32_MAX);
    std::vector<std::uint32_t> result;
    if (ranks)
        ranks->assign(n, 0);
    if (n == 0)
        return result;
    const unsigned threads = parallel::threadsFor(n, kRowsPerThread);
    // Buckets of about 4,096 rows, whose texts stay in a core's cache while
    // it sorts them; at most 255, so that a byte names one.
    const unsigned buckets
        = static_cast<unsigned>(std::clamp<std::size_t>(n / kRowsPerBucket, 1, 255));

    // Splitters: every kSamplesPerBucket-th of an evenly spread sample.
    std::vector<Entry> splitters;
    {
        KeyBuilder &builder = threadBuilder();
        std::string key;
        const std::size_t sampleSize = std::min<std::size_t>(n, buckets * kSamplesPerBucket);
        std::vector<Entry> sample(sampleSize);
        for (std::size_t i = 0; i < sampleSize; ++i)
            firstChunk(
                column, static_cast<std::uint32_t>(i * n / sampleSize), sample[i], builder, key);
        std::sort(sample.begin(), sample.end(), chunkLess);
        for (unsigned b = 1; b < buckets; ++b)
            splitters.push_back(sample[b * sampleSize / buckets]);
    }
    auto bucketOf = [&](const Entry &e) {
        return static_cast<std::uint8_t>(
            std::upper_bound(splitters.begin(), splitters.end(), e, chunkLess) - splitters.begin());
    };

    // Each row's bucket, and counts[part * buckets + bucket].
    const std::size_t parts = threads;
    auto partStart = [&](std::size_t part) { return n * part / parts; };
    std::unique_ptr<std::uint8_t[]> bucketOfRow(new std::uint8_t[n]);
    std::vector<std::size_t> counts(parts * buckets, 0);
    parallel::forEachTask(parts, threads, [&](std::size_t part) {
        KeyBuilder &builder = threadBuilder();
        std::string key;
        Entry e{};
        std::size_t *mine = &counts[part * buckets];
        for (std::size_t row = partStart(part); row < partStart(part + 1); ++row) {
            firstChunk(column, static_cast<std::uint32_t>(row), e, builder, key);
            const std::uint8_t b = bucketOf(e);
            bucketOfRow[row] = b;
            ++mine[b];
        }
    });
    // counts become write positions: bucket by bucket, part by part.
    std::vector<std::size_t> bucketStart(buckets + 1, 0);
    std::size_t position = 0;
    for (unsigned b = 0; b < buckets; ++b) {
        bucketStart[b] = position;
        for (std::size_t part = 0; part < parts; ++part) {
            const std::size_t c = counts[part * buckets + b];
            counts[part * buckets + b] = position;
            position += c;
        }
    }
    bucketStart[buckets] = position;
    result.resize(n);
    parallel::forEachTask(parts, threads, [&](std::size_t part) {
        std::size_t *next = &counts[part * buckets];
        for (std::size_t row = partStart(part); row < partStart(part + 1); ++row)
            result[next[bucketOfRow[row]]++] = static_cast<std::uint32_t>(row);
    });
    bucketOfRow.reset();

    // Each bucket on its own; the biggest first, so that the last to finish
    // is a small one.
    std::vector<unsigned> byBucketSize(buckets);
    for (unsigned b = 0; b < buckets; ++b)
        byBucketSize[b] = b;
    std::sort(byBucketSize.begin(), byBucketSize.end(), [&](unsigned a, unsigned b) {
        return bucketStart[a + 1] - bucketStart[a] > bucketStart[b + 1] - bucketStart[b];
    });
    std::vector<std::uint32_t> distinct(buckets, 0);
    parallel::forEachTask(buckets, threads, [&](std::size_t task) {
        const unsigned b = byBucketSize[task];
        std::uint32_t *rows = result.data() + bucketStart[b];
        const std::size_t count = bucketStart[b + 1] - bucketStart[b];
        if (count == 0)
            return;
        KeyBuilder &builder = threadBuilder();
        std::string key;
        std::unique_ptr<Entry[]> entries(new Entry[count]);
        for (std::size_t i = 0; i < count; ++i) {
            if (i + 8 < count)
                __builtin_prefetch(column.text(rows[i + 8]).data());
            firstChunk(column, rows[i], entries[i], builder, key);
        }
        distinct[b] = sortRange(column, entries.get(), entries.get() + count, ranks);
        for (std::size_t i = 0; i < count; ++i)
            rows[i] = entries[i].row;
    });
    if (ranks) {
        // Bucket b's numbers follow those of the buckets before it; Nulls,
        // all in the first rows, are 0 and texts start at 1.
        const bool nulls = column.type() != ColumnData::Type::Text || column.isNull(result[0]);
        std::vector<std::uint32_t> offset(buckets, nulls ? 0 : 1);
        for (unsigned b = 1; b < buckets; ++b)
            offset[b] = offset[b - 1] + distinct[b - 1];
        parallel::forEachTask(buckets, threads, [&](std::size_t b) {
            shiftRanks(column, result.data() + bucketStart[b], bucketStart[b + 1] - bucketStart[b],
                offset[b], *ranks);
        });
    }
    return result;
}

} // namespace orv
