// The Jet engine's General sort order on ICU.
//
// A sort key has two parts. The first is ICU's sort key, at secondary
// strength (so case never counts), of the text with its ignored marks
// (hyphens, dashes, the soft hyphen, apostrophes) left out, on ICU's root
// order tailored by kTailoring below; its terminating 00 byte is dropped.
// The second part, there only when the text has ignored marks, is a 01 byte
// and then three bytes per mark: its position in the text (two bytes) and
// its weight. An ICU key holds no 00 byte and one 01 byte (between the
// primary and secondary weights, both of which are 02 or more), so a text
// without marks sorts just before the same text with marks, and marks
// decide only after the letters and accents. No byte of a key is 00, which
// lets sortedOrder() pad key prefixes with zeros.
#include "JetCollation.h"

#include <unicode/tblcoll.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace orv {

namespace {

// How the engine's order differs from ICU's root order. Where a rule comes
// from: "chars" is tests/data/collation-chars.order.txt (the text "Xa?b" for
// 211 characters, so each character's place can be read off it), "hard" is
// tests/data/collation.order.txt (the hard cases).
const char16_t kTailoring[] =
    // Spaces and symbols count and sort before digits, in the engine's own
    // order ("chars"), which is not ICU's: one chain placed right after the
    // space. µ is a symbol here, and so are the spacing accents ¨ ¯ ´ ¸, which
    // ICU would take as a space with an accent.
    u"&' ' < '!' < '\"' < '#' < '$' < '%' < '&' < '(' < ')' < '*' < ',' < '.' < '/'"
    u" < ':' < ';' < '?' < '@' < '[' < '\\' < ']' < '^' < '_' < '`' < '{' < '|' < '}'"
    u" < '~' < ¡ < ¦ < ¨ < ¯ < ´ < ¸ < ¿ < ‘ < ’ < ‚ < “ < ” < „ < '+' < '<' < '='"
    u" < '>' < ± < « < » < × < ÷ < ¢ < £ < ¤ < ¥ < § < © < ¬ < ® < ° < µ < ¶ < · < •"
    u" < … < €"
    // The fractions come between 0 and 1 ("chars"); ICU spells them out
    // (1⁄4), which puts ¾ after 2.
    u" &0 < ¼ < ½ < ¾"
    // Accents in the Windows order: acute, grave, circumflex, diaeresis,
    // tilde, ring ("chars": á à â ä ã å); ICU has the ring before the
    // diaeresis.
    u" &\u0303 << \u030A"
    // Ligatures expand and equal their letters, case and all ("hard": Æa
    // keeps its place before Aea; "chars": æ, œ, ß, þ between the letters
    // they spell). ICU puts an accent-like difference on æ, œ and ß and
    // takes þ as a letter after z.
    u" &ae <<< æ <<< Æ"
    u" &oe <<< œ <<< Œ"
    u" &ss <<< ß <<< ẞ"
    u" &th <<< þ <<< Þ"
    // ð and ŀ are accented d and l ("chars"); ICU takes ð as a letter of
    // its own and ŀ as l followed by a middle dot, a symbol.
    u" &d << ð <<< Ð"
    u" &l << ŀ <<< Ŀ";

// The marks that are left out of the comparison and decide only after
// accents, with their weights in the engine's order ("hard" and "chars":
// ' < - < soft hyphen < – < —). The other dashes and the small and full-width
// forms follow the same rule; their weights are placed by code point.
std::uint8_t ignoredMarkWeight(UChar32 c)
{
    switch (c) {
    case 0x0027: // apostrophe
    case 0xFF07: // full-width apostrophe
        return 1;
    case 0x002D: // hyphen-minus
    case 0xFE63: // small hyphen-minus
    case 0xFF0D: // full-width hyphen-minus
        return 2;
    case 0x00AD: // soft hyphen
        return 3;
    case 0x2010: // hyphen
        return 4;
    case 0x2011: // non-breaking hyphen
        return 5;
    case 0x2012: // figure dash
        return 6;
    case 0x2013: // en dash
        return 7;
    case 0x2014: // em dash
    case 0xFE58: // small em dash
        return 8;
    case 0x2015: // horizontal bar
        return 9;
    default:
        return 0;
    }
}

// Only the first 16 MB of a text count, which keeps every length well
// inside ICU's 32-bit ones.
constexpr std::size_t kMaxTextBytes = std::size_t(1) << 24;

// Marks past this position all count as being here.
constexpr std::uint32_t kMaxMarkPosition = 254 * 255 + 254;

// Builds sort keys, reusing its buffers from one text to the next. One per
// thread.
class KeyBuilder {
public:
    // Appends the sort key of `utf8` to `out`.
    void append(const icu::Collator &collator, std::string_view utf8, std::string &out)
    {
        const std::int32_t count = split(utf8);
        const std::size_t base = out.size();
        std::int32_t capacity = count * 3 + 16;
        out.resize(base + static_cast<std::size_t>(capacity));
        std::int32_t length = collator.getSortKey(
            units_.data(), count, reinterpret_cast<std::uint8_t *>(&out[base]), capacity);
        if (length > capacity) {
            capacity = length;
            out.resize(base + static_cast<std::size_t>(capacity));
            length = collator.getSortKey(
                units_.data(), count, reinterpret_cast<std::uint8_t *>(&out[base]), capacity);
        }
        // Drop ICU's terminating zero; a failed call gives an empty key.
        out.resize(
            base + static_cast<std::size_t>(length > 0 && length <= capacity ? length - 1 : 0));
        if (!marks_.empty()) {
            out.push_back('\x01');
            out.append(marks_);
        }
    }

private:
    // Splits `utf8` into the UTF-16 text ICU sees, left in units_ (its
    // length returned), and the ignored marks, left in marks_.
    std::int32_t split(std::string_view utf8)
    {
        marks_.clear();
        const auto *s = reinterpret_cast<const std::uint8_t *>(utf8.data());
        const auto n = static_cast<std::int32_t>(std::min(utf8.size(), kMaxTextBytes));
        // A UTF-8 text never has more UTF-16 units than bytes.
        if (units_.size() < static_cast<std::size_t>(n))
            units_.resize(static_cast<std::size_t>(n));
        char16_t *u = units_.data();
        std::int32_t count = 0;
        std::uint32_t position = 0;
        for (std::int32_t i = 0; i < n; ++position) {
            UChar32 c = s[i];
            if (c < 0x80)
                ++i;
            else
                U8_NEXT_OR_FFFD(s, i, n, c);
            if (const std::uint8_t weight = ignoredMarkWeight(c)) {
                const std::uint32_t p = std::min(position, kMaxMarkPosition);
                marks_.push_back(static_cast<char>(p / 255 + 1));
                marks_.push_back(static_cast<char>(p % 255 + 1));
                marks_.push_back(static_cast<char>(weight));
            } else if (c <= 0xFFFF) {
                u[count++] = static_cast<char16_t>(c);
            } else {
                u[count++] = U16_LEAD(c);
                u[count++] = U16_TRAIL(c);
            }
        }
        return count;
    }

    std::vector<char16_t> units_;
    std::string marks_;
};

// A row in sortedOrder(): the first 16 bytes of its key, zero-padded and
// read big-endian, and the row number.
struct Entry {
    std::uint64_t k0;
    std::uint64_t k1;
    std::uint32_t row;
};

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

// Keys have no 00 byte, so a prefix whose last byte is 00 holds the whole key.
bool prefixIsWholeKey(const Entry &e)
{
    return (e.k1 & 0xFF) == 0;
}

// Runs `work(part)` for part 0 .. parts-1, each on a thread of its own; the
// parts for which no thread can be started run on the calling thread. All
// threads are joined before it returns or throws.
template <class Work> void runParallel(unsigned parts, const Work &work)
{
    std::vector<std::thread> threads;
    struct JoinAll {
        std::vector<std::thread> &threads;
        ~JoinAll()
        {
            for (std::thread &t : threads)
                t.join();
        }
    } joinAll{threads};
    unsigned started = 1;
    try {
        threads.reserve(parts);
        for (; started < parts; ++started)
            threads.emplace_back([&work, started] { work(started); });
    } catch (...) {
        // Out of threads or memory: the rest is done here.
    }
    work(0u);
    for (unsigned part = started; part < parts; ++part)
        work(part);
}

} // namespace

struct JetCollation::Impl {
    // Only const functions are used once it is set up, which ICU allows
    // from several threads at once.
    std::unique_ptr<const icu::RuleBasedCollator> collator;

    void fillEntries(const ColumnData &column, std::size_t from, std::size_t to, Entry *out) const;
    void sortRange(const ColumnData &column, Entry *first, Entry *last) const;
};

JetCollation::JetCollation()
    : d(new Impl)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    icu::UnicodeString reason;
    auto collator = std::make_unique<icu::RuleBasedCollator>(
        icu::UnicodeString(kTailoring), where, reason, status);
    if (U_FAILURE(status)) {
        // Our own rules or the ICU data are broken: nothing sensible to do.
        std::fprintf(stderr, "JetCollation: ICU refused the tailoring (%s at %d)\n",
            u_errorName(status), static_cast<int>(where.offset));
        std::abort();
    }
    collator->setStrength(icu::Collator::SECONDARY);
    d->collator = std::move(collator);
}

const JetCollation &JetCollation::general()
{
    static const JetCollation instance;
    return instance;
}

void JetCollation::appendSortKey(std::string_view utf8, std::string &out) const
{
    thread_local KeyBuilder builder;
    builder.append(*d->collator, utf8, out);
}

int JetCollation::compare(std::string_view a, std::string_view b) const
{
    thread_local KeyBuilder builder;
    thread_local std::string keyA;
    thread_local std::string keyB;
    keyA.clear();
    keyB.clear();
    builder.append(*d->collator, a, keyA);
    builder.append(*d->collator, b, keyB);
    const int c = keyA.compare(keyB);
    return (c > 0) - (c < 0);
}

// Fills out[0 .. to-from) with the entries of rows from .. to-1. A Null
// row gets the all-zero prefix, below every key.
void JetCollation::Impl::fillEntries(
    const ColumnData &column, std::size_t from, std::size_t to, Entry *out) const
{
    KeyBuilder builder;
    std::string key;
    for (std::size_t row = from; row < to; ++row, ++out) {
        out->row = static_cast<std::uint32_t>(row);
        if (column.isNull(row) || column.type() != ColumnData::Type::Text) {
            out->k0 = out->k1 = 0;
            continue;
        }
        key.clear();
        builder.append(*collator, column.text(row), key);
        out->k0 = loadBigEndian(key, 0);
        out->k1 = loadBigEndian(key, 8);
    }
}

// Sorts [first, last) into the final order: by prefix and row, then each run
// of equal prefixes that may hide longer keys again by its full keys.
void JetCollation::Impl::sortRange(const ColumnData &column, Entry *first, Entry *last) const
{
    std::sort(first, last, entryLess);
    KeyBuilder builder;
    std::string arena;
    std::vector<std::size_t> offsets;
    std::vector<std::uint32_t> order;
    for (Entry *run = first; run != last;) {
        Entry *end = run + 1;
        while (end != last && samePrefix(*run, *end))
            ++end;
        if (end - run > 1 && !prefixIsWholeKey(*run)) {
            const std::size_t count = static_cast<std::size_t>(end - run);
            arena.clear();
            offsets.assign(1, 0);
            for (Entry *e = run; e != end; ++e) {
                builder.append(*collator, column.text(e->row), arena);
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
            std::vector<std::uint32_t> rows(count);
            for (std::size_t i = 0; i < count; ++i)
                rows[i] = run[order[i]].row;
            for (std::size_t i = 0; i < count; ++i)
                run[i].row = rows[i];
        }
        run = end;
    }
}

// Keys are computed once per row, in parallel; the rows are then split
// into one bucket per thread by key prefix (a sample sort), so that equal
// prefixes share a bucket and each bucket is sorted on its own.
std::vector<std::uint32_t> JetCollation::sortedOrder(const ColumnData &column) const
{
    constexpr std::size_t kRowsPerThread = 16384;
    constexpr std::size_t kSamplesPerBucket = 64;
    const std::size_t n = std::min<std::size_t>(column.size(), UINT32_MAX);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned parts = static_cast<unsigned>(
        std::min<std::size_t>(cores, (n + kRowsPerThread - 1) / kRowsPerThread));
    std::vector<std::uint32_t> result;
    if (n == 0)
        return result;

    // Left uninitialised: each thread fills, and so first touches, its share.
    std::unique_ptr<Entry[]> entries(new Entry[n]);
    if (parts <= 1) {
        d->fillEntries(column, 0, n, entries.get());
        d->sortRange(column, entries.get(), entries.get() + n);
        result.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            result[i] = entries[i].row;
        return result;
    }

    auto chunkStart = [&](unsigned part) { return n * part / parts; };
    runParallel(parts, [&](unsigned part) {
        d->fillEntries(
            column, chunkStart(part), chunkStart(part + 1), entries.get() + chunkStart(part));
    });

    // Splitters: every kSamplesPerBucket-th of an evenly spread sample.
    std::vector<Entry> sample;
    const std::size_t sampleSize = std::size_t(parts) * kSamplesPerBucket;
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
    runParallel(parts, [&](unsigned part) {
        std::size_t *mine = &counts[std::size_t(part) * parts];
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
    runParallel(parts, [&](unsigned part) {
        std::size_t *next = &counts[std::size_t(part) * parts];
        for (std::size_t i = chunkStart(part); i < chunkStart(part + 1); ++i)
            buckets[next[bucketOf(entries[i])]++] = entries[i];
    });
    entries.reset();

    result.resize(n);
    runParallel(parts, [&](unsigned b) {
        Entry *first = buckets.get() + bucketStart[b];
        Entry *last = buckets.get() + bucketStart[b + 1];
        d->sortRange(column, first, last);
        for (Entry *e = first; e != last; ++e)
            result[static_cast<std::size_t>(e - buckets.get())] = e->row;
    });
    return result;
}

} // namespace orv
