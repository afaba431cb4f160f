// The completion index: rows sorted by case-folded text, compared on the fly
// from the caller's UTF-8 arena, and a range-minimum table (the minimum of
// each block of kBlock rows, and a sparse table over those minima).
#include "CompletionIndex.h"

#include "parallel/Parallel.h"
#include "text/CaseFold.h"
#include "text/Utf8.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace orv {

namespace {

constexpr std::size_t kBlock = 32; // rows per block of the range-minimum table
constexpr std::size_t kParallelFrom = 1u << 15; // texts worth one thread of the build
constexpr unsigned kSortThreads = 4; // buckets sorted at once
constexpr std::size_t kParts = 8; // parts of the list counted at once

using orv::text::foldCase;

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// Reads one character of UTF-8 at p (p < end) and moves p past it, as the
// text module reads it (an ill-formed sequence as U+FFFD).
char32_t decode(const unsigned char *&p, const unsigned char *end)
{
    std::size_t pos = 0;
    const char32_t c = text::utf8::next(
        std::string_view(reinterpret_cast<const char *>(p), static_cast<std::size_t>(end - p)),
        pos);
    p += pos;
    return c;
}

// The case-folded UTF-16 code units of a UTF-8 text, one at a time.
class FoldedUnits {
public:
    explicit FoldedUnits(std::string_view s)
        : p_(reinterpret_cast<const unsigned char *>(s.data()))
        , end_(p_ + s.size())
    {
    }

    // The next code unit, or -1 at the end of the text.
    int next()
    {
        if (low_ != 0) {
            const int u = low_;
            low_ = 0;
            return u;
        }
        if (p_ == end_)
            return -1;
        if (*p_ < 0x80) {
            const unsigned c = *p_++;
            return static_cast<int>(c - 'A' < 26 ? c + 32 : c);
        }
        const char32_t c = foldCase(decode(p_, end_));
        if (c > 0xFFFF) {
            low_ = static_cast<int>(0xDC00 | (c & 0x3FF));
            return static_cast<int>(0xD7C0 + (c >> 10));
        }
        return static_cast<int>(c);
    }

private:
    const unsigned char *p_;
    const unsigned char *end_;
    int low_ = 0; // the low surrogate still to be returned
};

// <0, 0, >0 as the folded text a sorts before, equal to or after the folded
// text b, in UTF-16 code unit order (a text before its extensions). Bytes
// the two share are skipped unread, back to a character boundary of both:
// a byte that is not a continuation byte never lies inside a sequence.
int compareFolded(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    while (i > 0
        && ((i < a.size() && isContinuation(static_cast<unsigned char>(a[i])))
            || (i < b.size() && isContinuation(static_cast<unsigned char>(b[i])))))
        --i;
    FoldedUnits x(a.substr(i));
    FoldedUnits y(b.substr(i));
    for (;;) {
        const int u = x.next();
        const int v = y.next();
        if (u != v)
            return u < v ? -1 : 1;
        if (u < 0)
            return 0;
    }
}

// <0, 0, >0 as the folded text sorts before the texts that begin with the
// folded prefix, begins with it, or sorts after them.
int comparePrefix(std::string_view text, std::u16string_view foldedPrefix)
{
    FoldedUnits x(text);
    for (const char16_t p : foldedPrefix) {
        const int u = x.next();
        if (u != p)
            return u < p ? -1 : 1; // the end of the text (-1) sorts first
    }
    return 0;
}

// The prefix folded character by character; a lone surrogate stays as it is.
std::u16string foldPrefix(std::u16string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00
            && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out.push_back(static_cast<char16_t>(c));
            continue;
        }
        c = foldCase(c);
        if (c > 0xFFFF) {
            out.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// A row with the start of its folded text, for sorting within a bucket
// (bucketOf(): the first two code units): the next 16 code units, one byte
// each, big-endian in k0 (units 2 to 9) and k1 (10 to 17). A unit from 1 to
// FE is its own byte; the end of the text and U+0000 are 00 and a unit of
// FF or more is FF, and both end the key (the rest is 00). That keeps key
// order consistent with text order within a bucket (a text sorting before
// another never has a greater key), so equal keys alone need the texts
// compared, and most comparisons read no text at all.
struct Keyed {
    std::uint64_t k0;
    std::uint64_t k1;
    std::uint32_t row;
};

// Asks the processor to start loading what reading the texts `ahead` of
// the k-th one needs, where index(k) is the k-th text read (k < end): its
// row for k + 24, its offset for k + 16 and its bytes for k + 8. The texts
// lie all over memory, and loads that overlap take a fraction of the time
// of loads one after the other. A hint only.
template <class Index>
inline void prefetchAhead(const TextList &texts, std::size_t k, std::size_t end, Index index)
{
#if defined(__GNUC__) || defined(__clang__)
    const auto row = [&](std::size_t i) { return texts.rows ? texts.rows[i] : i; };
    if (texts.rows && k + 24 < end)
        __builtin_prefetch(texts.rows + index(k + 24));
    if (k + 16 < end)
        __builtin_prefetch(texts.offsets + row(index(k + 16)));
    if (k + 8 < end)
        __builtin_prefetch(texts.arena + texts.offsets[row(index(k + 8))]);
#else
    (void)texts;
    (void)k;
    (void)end;
    (void)index;
#endif
}

// The bucket of a text: its first two code units as key bytes (see Keyed),
// as one number.
std::size_t bucketOf(std::string_view text)
{
    FoldedUnits units(text);
    const int a = units.next();
    if (a <= 0)
        return 0;
    if (a >= 0xFF)
        return 0xFF00;
    const int b = units.next();
    return static_cast<std::size_t>(a) << 8 | static_cast<std::size_t>(std::clamp(b, 0, 0xFF));
}

Keyed keyed(std::string_view text, std::uint32_t row)
{
    FoldedUnits units(text);
    std::uint64_t key[18] = {};
    for (int i = 0; i < 18; ++i) {
        const int u = units.next();
        if (u <= 0)
            break;
        key[i] = static_cast<std::uint64_t>(std::min(u, 0xFF));
        if (u >= 0xFF)
            break;
    }
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
    for (int i = 2; i < 10; ++i)
        k0 = (k0 << 8) | key[i];
    for (int i = 10; i < 18; ++i)
        k1 = (k1 << 8) | key[i];
    return Keyed{k0, k1, row};
}

} // namespace

bool CompletionIndex::beginsWith(std::string_view text, std::u16string_view prefix)
{
    return comparePrefix(text, foldPrefix(prefix)) == 0;
}

CompletionIndex::Prefix::Prefix(std::u16string_view prefix)
    : folded_(foldPrefix(prefix))
{
}

bool CompletionIndex::Prefix::begins(std::string_view text) const
{
    return comparePrefix(text, folded_) == 0;
}

int CompletionIndex::compare(std::string_view a, std::string_view b)
{
    return compareFolded(a, b);
}

int CompletionIndex::scan(const TextList &texts, std::u16string_view prefix)
{
    const std::u16string folded = foldPrefix(prefix);
    for (std::size_t i = 0; i < texts.count; ++i) {
        if (comparePrefix(texts.at(i), folded) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

namespace {

// Whether every text of `texts` comes after the one before it, or with it,
// in compare() order; the parts of the list are looked at on `threads`
// threads, and the first pair out of order ends the look.
bool inCompareOrder(const TextList &texts, unsigned threads)
{
    constexpr std::size_t kChunk = 1 << 14;
    const std::size_t n = texts.count;
    std::atomic<bool> outOfOrder{false};
    parallel::forEachTask((n + kChunk - 1) / kChunk, threads, [&](std::size_t c) {
        const std::size_t end = std::min(n, (c + 1) * kChunk);
        for (std::size_t i = std::max<std::size_t>(c * kChunk, 1); i < end && !outOfOrder; ++i)
            if (compareFolded(texts.at(i - 1), texts.at(i)) > 0)
                outOfOrder = true;
    });
    return !outOfOrder;
}

} // namespace

void CompletionIndex::build(const TextList &texts, unsigned threads)
{
    clear();
    // One thread per kParallelFrom texts at most: for fewer, starting
    // threads costs more than it saves.
    if (threads == 0)
        threads = parallel::threadsFor(texts.count, kParallelFrom);
    if (inCompareOrder(texts, threads)) {
        inOrder_ = true;
        inOrderCount_ = texts.count;
        return;
    }
    const auto less = [&texts](const Keyed &a, const Keyed &b) {
        if (a.k0 != b.k0)
            return a.k0 < b.k0;
        if (a.k1 != b.k1)
            return a.k1 < b.k1;
        return compareFolded(texts.at(a.row), texts.at(b.row)) < 0;
    };
    try {
        // The rows go into buckets by the first two bytes of their keys,
        // straight into their final array, and then each bucket is sorted
        // on its own: only the buckets being sorted need their keys at once.
        const std::size_t n = texts.count;
        const std::size_t parts = std::clamp<std::size_t>(threads, 1, kParts);
        const auto partBegin
            = [&](std::size_t p) { return n / parts * p + std::min(p, n % parts); };
        constexpr std::size_t kBuckets = 1 << 16;
        // place[p * kBuckets + b]: the rows of part p in bucket b, then the
        // position of the next of them.
        std::vector<std::uint32_t> place(parts * kBuckets);
        parallel::forEachTask(parts, threads, [&](std::size_t p) {
            std::uint32_t *count = place.data() + p * kBuckets;
            for (std::size_t i = partBegin(p); i < partBegin(p + 1); ++i) {
                prefetchAhead(texts, i, partBegin(p + 1), [](std::size_t j) { return j; });
                ++count[bucketOf(texts.at(i))];
            }
        });
        std::vector<std::uint32_t> bucketBegin(kBuckets + 1);
        std::uint32_t at = 0;
        for (std::size_t b = 0; b < kBuckets; ++b) {
            bucketBegin[b] = at;
            for (std::size_t p = 0; p < parts; ++p) {
                const std::uint32_t count = place[p * kBuckets + b];
                place[p * kBuckets + b] = at;
                at += count;
            }
        }
        bucketBegin[kBuckets] = static_cast<std::uint32_t>(n);
        order_.resize(n);
        parallel::forEachTask(parts, threads, [&](std::size_t p) {
            std::uint32_t *next = place.data() + p * kBuckets;
            for (std::size_t i = partBegin(p); i < partBegin(p + 1); ++i) {
                prefetchAhead(texts, i, partBegin(p + 1), [](std::size_t j) { return j; });
                order_[next[bucketOf(texts.at(i))]++] = static_cast<std::uint32_t>(i);
            }
        });
        place = {};
        // Each bucket being sorted has its keys beside it: a few threads at
        // once keep that memory small.
        parallel::forEachTask(kBuckets, std::min(threads, kSortThreads), [&](std::size_t b) {
            const std::size_t from = bucketBegin[b];
            const std::size_t size = bucketBegin[b + 1] - from;
            if (size < 2)
                return;
            std::vector<Keyed> rows(size);
            const auto listed = [&](std::size_t k) { return order_[from + k]; };
            for (std::size_t k = 0; k < size; ++k) {
                prefetchAhead(texts, k, size, listed);
                rows[k] = keyed(texts.at(order_[from + k]), order_[from + k]);
            }
            std::sort(rows.begin(), rows.end(), less);
            for (std::size_t k = 0; k < size; ++k)
                order_[from + k] = rows[k].row;
        });
        buildMinima();
    } catch (...) {
        clear();
        throw;
    }
}

void CompletionIndex::clear()
{
    order_ = {};
    blockMin_ = {};
    sparse_ = {};
    blocks_ = 0;
    inOrder_ = false;
    inOrderCount_ = 0;
}

std::vector<std::uint32_t> CompletionIndex::rows() const
{
    if (!inOrder_)
        return order_;
    std::vector<std::uint32_t> rows(inOrderCount_);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<std::uint32_t>(i);
    return rows;
}

void CompletionIndex::buildMinima()
{
    blocks_ = order_.size() / kBlock; // full blocks only; a partial last block is scanned
    blockMin_.resize(blocks_);
    for (std::size_t b = 0; b < blocks_; ++b) {
        const auto first = order_.begin() + static_cast<std::ptrdiff_t>(b * kBlock);
        blockMin_[b] = *std::min_element(first, first + kBlock);
    }
    // Level k holds, for each block j, the minimum of blocks j .. j + 2^k - 1
    // (as far as they exist); level 0 is blockMin_ itself and is not stored.
    std::size_t levels = 0;
    while ((std::size_t{2} << levels) <= blocks_)
        ++levels;
    sparse_.resize(levels * blocks_);
    const std::uint32_t *below = blockMin_.data();
    for (std::size_t k = 1; k <= levels; ++k) {
        std::uint32_t *level = sparse_.data() + (k - 1) * blocks_;
        const std::size_t half = std::size_t{1} << (k - 1);
        for (std::size_t j = 0; j < blocks_; ++j)
            level[j] = j + half < blocks_ ? std::min(below[j], below[j + half]) : below[j];
        below = level;
    }
}

// The smallest row in order_[lo, hi), lo < hi.
std::uint32_t CompletionIndex::minRow(std::size_t lo, std::size_t hi) const
{
    const std::size_t firstFull = (lo + kBlock - 1) / kBlock;
    const std::size_t endFull = std::min(hi / kBlock, blocks_);
    if (firstFull >= endFull) {
        return *std::min_element(order_.begin() + static_cast<std::ptrdiff_t>(lo),
            order_.begin() + static_cast<std::ptrdiff_t>(hi));
    }
    std::uint32_t m = UINT32_MAX;
    for (std::size_t i = lo; i < firstFull * kBlock; ++i)
        m = std::min(m, order_[i]);
    for (std::size_t i = endFull * kBlock; i < hi; ++i)
        m = std::min(m, order_[i]);
    const std::size_t span = endFull - firstFull;
    std::size_t k = 0;
    while ((std::size_t{2} << k) <= span)
        ++k;
    const std::uint32_t *level = k == 0 ? blockMin_.data() : sparse_.data() + (k - 1) * blocks_;
    const std::size_t width = std::size_t{1} << k;
    return std::min({m, level[firstFull], level[endFull - width]});
}

int CompletionIndex::first(const TextList &texts, std::u16string_view prefix) const
{
    if (texts.count != size())
        return scan(texts, prefix);
    if (size() == 0)
        return -1;
    const std::u16string folded = foldPrefix(prefix);
    if (inOrder_) {
        // The first text that does not come before the prefix: the smallest
        // row of those that begin with it, when it begins with it.
        std::size_t lo = 0;
        std::size_t hi = texts.count;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (comparePrefix(texts.at(mid), folded) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < texts.count && comparePrefix(texts.at(lo), folded) == 0 ? static_cast<int>(lo)
                                                                            : -1;
    }
    const auto lo = std::partition_point(order_.begin(), order_.end(),
        [&](std::uint32_t row) { return comparePrefix(texts.at(row), folded) < 0; });
    const auto hi = std::partition_point(lo, order_.end(),
        [&](std::uint32_t row) { return comparePrefix(texts.at(row), folded) == 0; });
    if (lo == hi)
        return -1;
    return static_cast<int>(minRow(static_cast<std::size_t>(lo - order_.begin()),
        static_cast<std::size_t>(hi - order_.begin())));
}

} // namespace orv
