#include "RunColumns.h"

#include "JetBytes.h"
#include "JetText.h"
#include "parallel/Parallel.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>
#include <new>
#include <set>
#include <utility>

namespace orv::jet {

namespace {

// The system's pages (at least: a smaller page only frees less).
constexpr std::size_t kPage = 4096;
// From this size on, a run's array is mapped on its own, so that its memory
// goes back to the system when it is freed: smaller ones come from the
// reading thread's heap, which keeps what is freed, and with many threads
// that had held memory beside the finished columns.
constexpr std::size_t kMapFrom = std::size_t{64} * 1024;

// The slot of RunCoding::seen for the `n` bytes at `p`: a hash of their
// length and of their first and last eight bytes.
std::size_t seenSlot(const unsigned char *p, std::size_t n)
{
    std::uint64_t head = 0, tail = 0;
    if (n >= 8) {
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
    } else if (n > 0) {
        std::memcpy(&head, p, n);
    }
    const std::uint64_t h = (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ n) * 0xFF51AFD7ED558CCDull;
    return static_cast<std::size_t>(h >> 56) % RunCoding::kSeenSlots;
}

} // namespace

RunBytes::RunBytes(RunBytes &&other) noexcept
    : data_(std::exchange(other.data_, nullptr))
    , size_(std::exchange(other.size_, 0))
    , capacity_(std::exchange(other.capacity_, 0))
    , mapped_(std::exchange(other.mapped_, false))
{
}

RunBytes &RunBytes::operator=(RunBytes &&other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

void RunBytes::release()
{
    if (mapped_)
        munmap(data_, capacity_);
    else
        std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
    mapped_ = false;
}

void RunBytes::forget(std::size_t n)
{
    const std::size_t whole = std::min(n, size_) / kPage * kPage;
    if (mapped_ && whole > 0)
        (void)madvise(data_, whole, MADV_DONTNEED);
}

void RunBytes::grow(std::size_t n)
{
    if (n > std::numeric_limits<std::size_t>::max() / 4 - size_)
        throw std::bad_alloc();
    std::size_t capacity = std::max<std::size_t>(capacity_ ? 2 * capacity_ : 256, size_ + n);
    if (capacity < kMapFrom) {
        void *p = std::realloc(data_, capacity);
        if (!p)
            throw std::bad_alloc();
        data_ = static_cast<char *>(p);
        capacity_ = capacity;
        return;
    }
    // Whole pages, only those written taken from the system.
    capacity = (capacity + kPage - 1) / kPage * kPage;
    const std::size_t needed = capacity;
    if (!mapped_)
        capacity = std::max<std::size_t>(capacity, std::size_t{64} << 20);
    const auto map = [](std::size_t bytes) {
        return mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    };
    void *p = mapped_ ? mremap(data_, capacity_, capacity, MREMAP_MAYMOVE) : map(capacity);
    // A system that counts every page mapped against its memory (strict
    // overcommit) may refuse the room to grow in: then only what is needed.
    if (p == MAP_FAILED && !mapped_ && needed < capacity) {
        capacity = needed;
        p = map(capacity);
    }
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    if (!mapped_) {
        if (size_)
            std::memcpy(p, data_, size_);
        std::free(data_);
    }
    data_ = static_cast<char *>(p);
    capacity_ = capacity;
    mapped_ = true;
}

void RunPart::release()
{
    nulls = {};
    shorts.release();
    ints.release();
    reals.release();
    table = RunCoding();
    codes.release();
    text.release();
    ends.release();
}

RunColumns::RunColumns(const TableLayout &layout)
    : parts_(layout.columns.size())
{
    for (std::size_t c = 0; c < parts_.size(); ++c) {
        const ColumnLayout &col = layout.columns[c];
        parts_[c].type = col.type;
        parts_[c].shortIntegers
            = col.mdbType == MDB_BOOL || col.mdbType == MDB_BYTE || col.mdbType == MDB_INT;
    }
}

void RunColumns::null(std::size_t c)
{
    RunPart &p = parts_[c];
    if (p.nulls.size() <= rows_ / 8)
        p.nulls.resize(rows_ / 8 + 1, 0);
    p.nulls[rows_ / 8] = static_cast<std::uint8_t>(p.nulls[rows_ / 8] | 1u << (rows_ & 7));
    ++p.nullCount;
    switch (p.type) {
    case ColumnData::Type::Integer:
        integer(c, 0);
        break;
    case ColumnData::Type::Real:
        p.reals.push(0);
        break;
    case ColumnData::Type::Text:
        if (p.texts == 0)
            ++p.leading;
        else if (p.coded)
            p.codes.push(0);
        else
            p.ends.push(static_cast<std::uint32_t>(p.text.size()));
        break;
    }
}

void RunColumns::jetText(std::size_t c, const unsigned char *bytes, std::size_t n)
{
    RunPart &p = parts_[c];
    ++p.texts;
    if (!p.coded) {
        // UTF-8 takes at most two bytes per byte of Jet text.
        const std::size_t length = jetTextToUtf8(bytes, n, p.text.room(2 * n));
        p.text.added(length);
        p.bytes += length;
        p.ends.push(static_cast<std::uint32_t>(p.text.size()));
        return;
    }
    RunCoding &t = p.table;
    if (t.seen.empty())
        t.seen.resize(RunCoding::kSeenSlots);
    RunCoding::Seen &slot = t.seen[seenSlot(bytes, n)];
    if (slot.used && slot.raw.size() == n && std::memcmp(slot.raw.data(), bytes, n) == 0) {
        p.codes.push(slot.code);
        p.bytes += t.texts[slot.code].size();
        return;
    }
    if (scratch_.size() < 2 * n)
        scratch_.resize(2 * n);
    const std::string_view s(scratch_.data(), jetTextToUtf8(bytes, n, scratch_.data()));
    std::uint8_t code = 0;
    if (!this->code(p, s, &code))
        return; // the part now keeps texts
    slot.raw.assign(reinterpret_cast<const char *>(bytes), n);
    slot.code = code;
    slot.used = true;
}

void RunColumns::utf8(std::size_t c, std::string_view s)
{
    RunPart &p = parts_[c];
    ++p.texts;
    std::uint8_t code = 0;
    if (!p.coded)
        appendText(p, s);
    else
        this->code(p, s, &code);
}

bool RunColumns::code(RunPart &p, std::string_view s, std::uint8_t *kept)
{
    RunCoding &t = p.table;
    std::uint8_t code = 0;
    if (!s.empty()) {
        const auto it = t.codes.find(s);
        if (it != t.codes.end()) {
            code = it->second;
        } else if (t.texts.size() == ColumnData::kMaxCodes) {
            toTexts(p);
            appendText(p, s);
            return false;
        } else {
            // The codes' keys point into the texts: they may not move.
            if (t.texts.capacity() < ColumnData::kMaxCodes)
                t.texts.reserve(ColumnData::kMaxCodes);
            code = static_cast<std::uint8_t>(t.texts.size());
            t.texts.emplace_back(s);
            t.codes.emplace(std::string_view(t.texts.back()), code);
        }
    }
    *kept = code;
    p.codes.push(code);
    p.bytes += s.size();
    return true;
}

void RunColumns::toTexts(RunPart &p)
{
    const std::uint8_t *codes = p.codes.data();
    for (std::size_t i = 0; i < p.codes.size(); ++i) {
        const std::string &s = p.table.texts[codes[i]];
        std::memcpy(p.text.room(s.size()), s.data(), s.size());
        p.text.added(s.size());
        p.ends.push(static_cast<std::uint32_t>(p.text.size()));
    }
    p.codes.release();
    p.table = RunCoding();
    p.coded = false;
}

void RunColumns::appendText(RunPart &p, std::string_view s)
{
    std::memcpy(p.text.room(s.size()), s.data(), s.size());
    p.text.added(s.size());
    p.bytes += s.size();
    p.ends.push(static_cast<std::uint32_t>(p.text.size()));
}

namespace {

// What is copied of a run's array before its memory is given back.
constexpr std::size_t kCopyStep = std::size_t{256} * 1024;

// Copies part `p`, which starts at row `row` and byte `byte` of its text,
// into `col`; `remap` gives the column's code for each of the part's when
// the column is coded.
void copyPart(RunPart &p, ColumnData &col, bool allNull, std::size_t row, std::size_t byte,
    const std::vector<std::uint8_t> &remap)
{
    if (!allNull)
        for (std::size_t i = 0; i < p.nulls.size(); ++i)
            for (unsigned bits = p.nulls[i]; bits; bits &= bits - 1)
                col.setNull(row + 8 * i + static_cast<unsigned>(std::countr_zero(bits)));
    switch (p.type) {
    case ColumnData::Type::Integer:
        if (p.shortIntegers)
            for (std::size_t i = 0; i < p.shorts.size(); ++i)
                col.setInteger(row + i, p.shorts.data()[i]);
        else
            for (std::size_t i = 0; i < p.ints.size(); ++i)
                col.setInteger(row + i, p.ints.data()[i]);
        break;
    case ColumnData::Type::Real:
        for (std::size_t i = 0; i < p.reals.size(); ++i)
            col.setReal(row + i, p.reals.data()[i]);
        break;
    case ColumnData::Type::Text:
        if (col.coded()) {
            for (std::size_t i = 0; i < p.leading; ++i)
                col.setCode(row + i, 0);
            row += p.leading;
            const std::uint8_t *codes = p.codes.data();
            for (std::size_t i = 0; i < p.codes.size(); ++i)
                col.setCode(row + i, remap[codes[i]]);
            break;
        }
        if (!col.holdsText())
            break;
        for (std::size_t i = 0; i < p.leading; ++i)
            col.setTextEnd(row + i, static_cast<std::uint32_t>(byte));
        row += p.leading;
        if (p.coded) {
            const std::uint8_t *codes = p.codes.data();
            std::size_t at = byte;
            for (std::size_t i = 0; i < p.codes.size(); ++i) {
                const std::string &s = p.table.texts[codes[i]];
                std::memcpy(col.textData() + at, s.data(), s.size());
                at += s.size();
                col.setTextEnd(row + i, static_cast<std::uint32_t>(at));
            }
        } else {
            // A part of the run's texts at a time, given back once copied,
            // so that the run and the column are not held whole together.
            for (std::size_t at = 0; at < p.text.size(); at += kCopyStep) {
                const std::size_t n = std::min(kCopyStep, p.text.size() - at);
                std::memcpy(col.textData() + byte + at, p.text.data() + at, n);
                p.text.forget(at + n);
            }
            const std::uint32_t *ends = p.ends.data();
            for (std::size_t i = 0; i < p.ends.size(); ++i) {
                col.setTextEnd(row + i, static_cast<std::uint32_t>(byte + ends[i]));
                if ((i + 1) % kCopyStep == 0)
                    p.ends.forget(i + 1);
            }
        }
        break;
    }
    p.release();
}

} // namespace

TableData joinRuns(const TableLayout &layout, std::vector<RunColumns> &runs, unsigned threads)
{
    const std::size_t n = runs.size();
    const std::size_t columns = layout.columns.size();
    // Where each run starts, in rows and in the bytes of each text column.
    std::vector<std::size_t> firstRow(n + 1, 0);
    std::vector<std::vector<std::size_t>> firstByte(n + 1, std::vector<std::size_t>(columns, 0));
    std::vector<std::size_t> texts(columns, 0), nulls(columns, 0);
    for (std::size_t r = 0; r < n; ++r) {
        firstRow[r + 1] = firstRow[r] + runs[r].rows();
        for (std::size_t c = 0; c < columns; ++c) {
            const RunPart &p = runs[r].parts()[c];
            firstByte[r + 1][c] = firstByte[r][c] + p.bytes;
            texts[c] += p.texts;
            nulls[c] += p.nullCount;
        }
    }
    const std::size_t rows = firstRow[n];
    for (std::size_t c = 0; c < columns; ++c)
        if (firstByte[n][c] > std::numeric_limits<std::uint32_t>::max())
            damaged("a column of table " + layout.name + " holds too much text");

    // A text column of few distinct texts keeps each once and a code per
    // row, when that takes less room than an offset per row: "" first, the
    // others in byte order.
    std::vector<std::vector<std::string>> coded(columns);
    std::vector<std::vector<std::vector<std::uint8_t>>> remaps(
        columns, std::vector<std::vector<std::uint8_t>>(n));
    for (std::size_t c = 0; c < columns; ++c) {
        if (layout.columns[c].type != ColumnData::Type::Text || texts[c] == 0)
            continue;
        std::set<std::string_view> all;
        bool many = false;
        for (std::size_t r = 0; r < n && !many; ++r) {
            const RunPart &p = runs[r].parts()[c];
            many = !p.coded;
            if (!many)
                all.insert(p.table.texts.begin() + 1, p.table.texts.end());
            many = many || all.size() >= ColumnData::kMaxCodes;
        }
        std::size_t codedBytes = 0;
        for (const std::string_view t : all)
            codedBytes += t.size() + sizeof(std::uint32_t);
        if (many || rows + codedBytes >= rows * sizeof(std::uint32_t) + firstByte[n][c])
            continue;
        coded[c].emplace_back();
        coded[c].insert(coded[c].end(), all.begin(), all.end());
        for (std::size_t r = 0; r < n; ++r) {
            const std::vector<std::string> &local = runs[r].parts()[c].table.texts;
            std::vector<std::uint8_t> &remap = remaps[c][r];
            remap.resize(local.size(), 0);
            for (std::size_t k = 1; k < local.size(); ++k)
                remap[k] = static_cast<std::uint8_t>(
                    std::lower_bound(coded[c].begin() + 1, coded[c].end(), local[k])
                    - coded[c].begin());
        }
    }

    TableData result(layout.name);
    std::vector<ColumnData> &out = result.columns();
    out.reserve(columns);
    std::vector<bool> allNull(columns, false);
    for (std::size_t c = 0; c < columns; ++c) {
        out.emplace_back(layout.columns[c].name, layout.columns[c].type);
        allNull[c] = rows > 0 && nulls[c] == rows;
        if (!coded[c].empty()) {
            out.back().prepareCoded(
                rows, std::vector<std::string_view>(coded[c].begin(), coded[c].end()), false);
            continue;
        }
        const int type = layout.columns[c].mdbType;
        out.back().prepare(rows, firstByte[n][c], texts[c] > 0, allNull[c],
            type == MDB_BOOL || type == MDB_BYTE || type == MDB_INT, false);
    }
    // Every value of every row is written below.
    parallel::forEachTask(n, threads, [&](std::size_t r) {
        for (std::size_t c = 0; c < columns; ++c)
            copyPart(
                runs[r].parts()[c], out[c], allNull[c], firstRow[r], firstByte[r][c], remaps[c][r]);
    });
    return result;
}

} // namespace orv::jet
