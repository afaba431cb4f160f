// The Jet engine's General sort order, from a table of weights per UTF-16
// code unit.
//
// A sort key has up to three parts, each a run of weights written as two
// bytes of 02..FF (so that no key holds a 00 or 01 byte but the markers):
// 1. the primary weights of the letters, an expansion giving several;
// 2. after a 01 byte, the accent weights, one per letter position (a
//    ligature is one position): kPlainAccent for a letter without accent,
//    a combining mark adding its weight to the position before it (or, at
//    the very start, standing as a position of its own), trailing
//    kPlainAccent weights left out; the part is there only when some
//    position has an accent;
// 3. after another 01 byte, for each apostrophe, hyphen, dash or control
//    character, its position among the letters and its weight; there only
//    when the text has one.
// Trailing spaces are taken off first. A key that is a prefix of another
// sorts first, so "a" < "a'" < "á" < "ab".
#include "JetCollation.h"

#include "JetCollationTable.h"
#include "parallel/Parallel.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace orv {

namespace {

using jetcollation::charWeight;
using jetcollation::CharWeight;
using jetcollation::Kind;
using jetcollation::kPlainAccent;

// Only the first 16 MB of a text count, which keeps every count in 32 bits.
constexpr std::size_t kMaxTextBytes = std::size_t(1) << 24;

// The largest weight two bytes of 02..FF hold.
constexpr std::uint32_t kMaxWeight = 254 * 254 - 1;

constexpr char kPartEnd = '\x01';

void putWeight(std::string &out, std::uint32_t w)
{
    w = std::min(w, kMaxWeight);
    out.push_back(static_cast<char>(2 + w / 254));
    out.push_back(static_cast<char>(2 + w % 254));
}

// Builds sort keys, reusing its buffers from one text to the next. One per
// thread.
class KeyBuilder {
public:
    // Appends the key of `utf8` to `out`, or its first `maxBytes` bytes.
    void append(std::string_view utf8, std::string &out, std::size_t maxBytes)
    {
        const std::size_t count = decode(utf8);
        const std::size_t base = out.size();
        const std::size_t limit
            = maxBytes > (std::size_t(-1) - base) ? std::size_t(-1) : base + maxBytes;
        extras_.clear();
        unprintables_.clear();
        bool haveExtras = false;
        std::uint32_t position = 0; // letters so far
        std::uint32_t extraPositions = 0; // positions written to extras_
        std::uint32_t leadingModifier = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const CharWeight w = charWeight(units_[i]);
            const std::uint32_t here = position;
            std::uint32_t accent = 0;
            switch (w.kind) {
            case Kind::Ignored:
                continue;
            case Kind::Primary:
                putWeight(out, w.weight);
                ++position;
                accent = w.extra > kPlainAccent ? w.extra : 0;
                break;
            case Kind::Expansion: {
                const jetcollation::Expansion &e = jetcollation::expansion(w.weight);
                for (std::uint8_t k = 0; k < e.count; ++k)
                    putWeight(out, e.units[k]);
                ++position;
                accent = w.extra > kPlainAccent ? w.extra : 0;
                break;
            }
            case Kind::Modifier:
            case Kind::Unprintable:
                break;
            }
            if (out.size() >= limit) {
                out.resize(limit);
                return;
            }
            if (accent != 0 || w.kind == Kind::Modifier) {
                haveExtras = true;
                if (extraPositions < here) {
                    extras_.insert(extras_.end(), here - extraPositions, kPlainAccent);
                    extraPositions = here;
                }
                if (accent != 0) {
                    extras_.push_back(accent);
                    ++extraPositions;
                } else if (!extras_.empty()) {
                    extras_.back() += w.extra;
                } else {
                    extras_.push_back(w.extra);
                    leadingModifier = 1;
                }
            } else if (w.kind == Kind::Unprintable) {
                std::int64_t at = here;
                if (haveExtras)
                    at = std::int64_t(extras_.size()) + (std::int64_t(here) - extraPositions)
                        - leadingModifier;
                unprintables_.push_back(static_cast<std::uint32_t>(std::max<std::int64_t>(at, 0)));
                unprintables_.push_back(w.weight);
            }
        }
        out.push_back(kPartEnd);
        while (!extras_.empty() && extras_.back() == kPlainAccent)
            extras_.pop_back();
        for (std::uint32_t e : extras_)
            putWeight(out, e);
        if (!unprintables_.empty()) {
            out.push_back(kPartEnd);
            for (std::uint32_t u : unprintables_)
                putWeight(out, u);
        }
        if (out.size() > limit)
            out.resize(limit);
    }

private:
    // Decodes `utf8` into UTF-16 code units, left in units_, without the
    // trailing spaces; returns their count.
    std::size_t decode(std::string_view utf8)
    {
        const auto *s = reinterpret_cast<const std::uint8_t *>(utf8.data());
        const auto n = static_cast<std::int32_t>(std::min(utf8.size(), kMaxTextBytes));
        // A UTF-8 text never has more UTF-16 units than bytes.
        if (units_.size() < static_cast<std::size_t>(n))
            units_.resize(static_cast<std::size_t>(n));
        char16_t *u = units_.data();
        std::size_t count = 0;
        for (std::int32_t i = 0; i < n;) {
            UChar32 c = s[i];
            if (c < 0x80)
                ++i;
            else
                U8_NEXT_OR_FFFD(s, i, n, c);
            if (c <= 0xFFFF) {
                u[count++] = static_cast<char16_t>(c);
            } else {
                u[count++] = U16_LEAD(c);
                u[count++] = U16_TRAIL(c);
            }
        }
        while (count > 0 && u[count - 1] == u' ')
            --count;
        return count;
    }

    std::vector<char16_t> units_;
    std::vector<std::uint32_t> extras_;
    std::vector<std::uint32_t> unprintables_;
};

KeyBuilder &threadBuilder()
{
    thread_local KeyBuilder builder;
    return builder;
}

// A row in sortedOrder(): the first 16 bytes of its key, zero-padded and
// read big-endian, and the row number.
struct Entry {
    std::uint64_t k0;
    std::uint64_t k1;
    std::uint32_t row;
};

constexpr std::size_t kPrefixBytes = 16;

std::uint64_t loadBigEndian(const std::string &key, std::size_t from)
{
    std::uint64_t v = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        v = (v << 8) | (i < key.size() ? static_cast<std::uint8_t>(key[i]) : 0);
    return v;
}

bool samePrefix(const Entry &a, const Entry &b)
{
    return a.k0 == b.k0 && a.k1 == b.k1;
}

// The orders on entries, as function objects so that the sorts inline them.
// By prefix alone:
constexpr auto prefixLess
    = [](const Entry &a, const Entry &b) { return a.k0 != b.k0 ? a.k0 < b.k0 : a.k1 < b.k1; };
// Prefix first, row second, a total order:
constexpr auto entryLess = [](const Entry &a, const Entry &b) {
    if (!samePrefix(a, b))
        return prefixLess(a, b);
    return a.row < b.row;
};

// Keys have no 00 byte, so a prefix whose last byte is 00 holds the whole
// key (the all-zero prefix of a Null included).
bool prefixIsWholeKey(const Entry &e)
{
    return (e.k1 & 0xFF) == 0;
}

// Fills out[0 .. to-from) with the entries of rows from .. to-1. A Null
// row gets the all-zero prefix, below every key.
void fillEntries(const ColumnData &column, std::size_t from, std::size_t to, Entry *out)
{
    KeyBuilder &builder = threadBuilder();
    std::string key;
    const bool text = column.type() == ColumnData::Type::Text;
    for (std::size_t row = from; row < to; ++row, ++out) {
        out->row = static_cast<std::uint32_t>(row);
        if (!text || column.isNull(row)) {
            out->k0 = out->k1 = 0;
            continue;
        }
        key.clear();
        builder.append(column.text(row), key, kPrefixBytes);
        out->k0 = loadBigEndian(key, 0);
        out->k1 = loadBigEndian(key, 8);
    }
}

// Sorts [first, last) into the final order: by prefix and row, then each run
// of equal prefixes that may hide longer keys again by its full keys. With
// `ranks`, numbers the distinct keys of the range 0, 1, ... (Nulls count as
// one key) into ranks[row] and returns how many there are.
std::uint32_t sortRange(
    const ColumnData &column, Entry *first, Entry *last, std::vector<std::uint32_t> *ranks)
{
    std::sort(first, last, entryLess);
    KeyBuilder &builder = threadBuilder();
    std::string arena;
    std::vector<std::size_t> offsets;
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> rows;
    std::uint32_t distinct = 0;
    for (Entry *run = first; run != last;) {
        Entry *end = run + 1;
        while (end != last && samePrefix(*run, *end))
            ++end;
        const std::size_t count = static_cast<std::size_t>(end - run);
        if (count == 1 || prefixIsWholeKey(*run)) {
            if (ranks) {
                for (Entry *e = run; e != end; ++e)
                    (*ranks)[e->row] = distinct;
            }
            ++distinct;
            run = end;
            continue;
        }
        arena.clear();
        offsets.assign(1, 0);
        for (Entry *e = run; e != end; ++e) {
            builder.append(column.text(e->row), arena, std::size_t(-1));
            offsets.push_back(arena.size());
        }
        auto keyOf = [&](std::uint32_t i) {
            return std::string_view(arena).substr(offsets[i], offsets[i + 1] - offsets[i]);
        };
        order.resize(count);
        for (std::uint32_t i = 0; i < count; ++i)
            order[i] = i;
        // The run is in row order, so a stable sort keeps ties in row order.
        std::stable_sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return keyOf(a) < keyOf(b); });
        rows.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            rows[i] = run[order[i]].row;
        for (std::size_t i = 0; i < count; ++i) {
            run[i].row = rows[i];
            if (i > 0 && keyOf(order[i]) != keyOf(order[i - 1]))
                ++distinct;
            if (ranks)
                (*ranks)[rows[i]] = distinct;
        }
        ++distinct;
        run = end;
    }
    return distinct;
}

// Shifts the ranks of the rows in [first, last) by `by`, Nulls kept at 0
// and texts numbered from 1.
void shiftRanks(const ColumnData &column, const Entry *first, const Entry *last, std::uint32_t by,
    std::vector<std::uint32_t> &ranks)
{
    const bool text = column.type() == ColumnData::Type::Text;
    for (const Entry *e = first; e != last; ++e) {
        if (!text || column.isNull(e->row))
            ranks[e->row] = 0;
        else
            ranks[e->row] += by;
    }
}

} // namespace

const JetCollation &JetCollation::general()
{
    static const JetCollation instance;
    return instance;
}

void JetCollation::appendSortKey(
    std::string_view utf8, std::string &out, std::size_t maxBytes) const
{
    threadBuilder().append(utf8, out, maxBytes);
}

int JetCollation::compare(std::string_view a, std::string_view b) const
{
    thread_local std::string keyA;
    thread_local std::string keyB;
    keyA.clear();
    keyB.clear();
    KeyBuilder &builder = threadBuilder();
    builder.append(a, keyA, std::size_t(-1));
    builder.append(b, keyB, std::size_t(-1));
    const int c = keyA.compare(keyB);
    return (c > 0) - (c < 0);
}

// Keys are computed once per row, in parallel; the rows are then split
// into one bucket per thread by key prefix (a sample sort), so that equal
// prefixes share a bucket and each bucket is sorted on its own.
std::vector<std::uint32_t> JetCollation::sortedOrder(
    const ColumnData &column, std::vector<std::uint32_t> *ranks) const
{
    constexpr std::size_t kRowsPerThread = 16384;
    constexpr std::size_t kSamplesPerBucket = 64;
    const std::size_t n = std::min<std::size_t>(column.size(), UINT32_MAX);
    std::vector<std::uint32_t> result;
    if (ranks)
        ranks->assign(n, 0);
    if (n == 0)
        return result;
    const unsigned parts = parallel::threadsFor(n, kRowsPerThread);

    // Left uninitialised: each thread fills, and so first touches, its share.
    std::unique_ptr<Entry[]> entries(new Entry[n]);
    auto chunkStart = [&](std::size_t part) { return n * part / parts; };
    parallel::forEachTask(parts, parts, [&](std::size_t part) {
        fillEntries(
            column, chunkStart(part), chunkStart(part + 1), entries.get() + chunkStart(part));
    });

    if (parts <= 1) {
        const std::uint32_t distinct = sortRange(column, entries.get(), entries.get() + n, ranks);
        static_cast<void>(distinct);
        if (ranks) {
            // Nulls sort first and form rank 0 when there are any.
            const bool nullsFirst
                = column.type() != ColumnData::Type::Text || column.isNull(entries[0].row);
            shiftRanks(column, entries.get(), entries.get() + n, nullsFirst ? 0 : 1, *ranks);
        }
        result.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            result[i] = entries[i].row;
        return result;
    }

    // Splitters: every kSamplesPerBucket-th of an evenly spread sample.
    std::vector<Entry> sample;
    const std::size_t sampleSize = std::size_t(parts) * kSamplesPerBucket;
    sample.reserve(sampleSize);
    for (std::size_t i = 0; i < sampleSize; ++i)
        sample.push_back(entries[i * n / sampleSize]);
    std::sort(sample.begin(), sample.end(), prefixLess);
    std::vector<Entry> splitters;
    for (unsigned b = 1; b < parts; ++b)
        splitters.push_back(sample[b * kSamplesPerBucket]);
    auto bucketOf = [&](const Entry &e) {
        return static_cast<std::size_t>(
            std::upper_bound(splitters.begin(), splitters.end(), e, prefixLess)
            - splitters.begin());
    };

    // counts[part * parts + bucket], then turned into write positions.
    std::vector<std::size_t> counts(std::size_t(parts) * parts, 0);
    parallel::forEachTask(parts, parts, [&](std::size_t part) {
        std::size_t *mine = &counts[part * parts];
        for (std::size_t i = chunkStart(part); i < chunkStart(part + 1); ++i)
            ++mine[bucketOf(entries[i])];
    });
    std::vector<std::size_t> bucketStart(parts + 1, 0);
    std::size_t position = 0;
    for (unsigned b = 0; b < parts; ++b) {
        bucketStart[b] = position;
        for (unsigned part = 0; part < parts; ++part) {
            const std::size_t c = counts[std::size_t(part) * parts + b];
            counts[std::size_t(part) * parts + b] = position;
            position += c;
        }
    }
    bucketStart[parts] = position;

    std::unique_ptr<Entry[]> buckets(new Entry[n]);
    parallel::forEachTask(parts, parts, [&](std::size_t part) {
        std::size_t *next = &counts[part * parts];
        for (std::size_t i = chunkStart(part); i < chunkStart(part + 1); ++i)
            buckets[next[bucketOf(entries[i])]++] = entries[i];
    });
    entries.reset();

    result.resize(n);
    std::vector<std::uint32_t> distinct(parts, 0);
    parallel::forEachTask(parts, parts, [&](std::size_t b) {
        Entry *first = buckets.get() + bucketStart[b];
        Entry *last = buckets.get() + bucketStart[b + 1];
        distinct[b] = sortRange(column, first, last, ranks);
        for (Entry *e = first; e != last; ++e)
            result[static_cast<std::size_t>(e - buckets.get())] = e->row;
    });
    if (ranks) {
        // Bucket b's numbers follow those of the buckets before it; Nulls,
        // all in the first bucket, are 0 and texts start at 1.
        const bool nulls = column.type() != ColumnData::Type::Text || column.isNull(buckets[0].row);
        std::vector<std::uint32_t> offset(parts, nulls ? 0 : 1);
        for (unsigned b = 1; b < parts; ++b)
            offset[b] = offset[b - 1] + distinct[b - 1];
        parallel::forEachTask(parts, parts, [&](std::size_t b) {
            shiftRanks(column, buckets.get() + bucketStart[b], buckets.get() + bucketStart[b + 1],
                offset[b], *ranks);
        });
    }
    return result;
}

} // namespace orv
