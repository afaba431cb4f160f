// The values of one run of a table's pages, decoded once and kept on their
// own until every run is read; then each run's part is copied into the
// table's final columns, made at their exact size, and freed at once, so
// that the table is held about once all along.
//
// A run keeps a text column coded while it has met few distinct texts (one
// byte a row and each text once, as a coded ColumnData keeps them), and as
// texts once it meets more; the table's column is coded when every run's
// texts together are few enough.
#pragma once

#include "TableData.h"
#include "TableDefinition.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv::jet {

// A growing array of a plain type, in memory of its own once it is large
// (mapped from the system, grown without being copied and given back when
// freed), so that freeing a run's part lowers what the process holds.
class RunBytes {
public:
    RunBytes() = default;
    RunBytes(const RunBytes &) = delete;
    RunBytes &operator=(const RunBytes &) = delete;
    RunBytes(RunBytes &&other) noexcept;
    RunBytes &operator=(RunBytes &&other) noexcept;
    ~RunBytes() { release(); }

    // Room for `n` more bytes after size(): where they go.
    char *room(std::size_t n)
    {
        if (capacity_ - size_ < n)
            grow(n);
        return data_ + size_;
    }
    void added(std::size_t n) { size_ += n; }
    const char *data() const { return data_; }
    std::size_t size() const { return size_; }
    // Frees the bytes; the array is then empty.
    void release();
    // Gives back to the system, where it can, the memory of the first
    // `n` bytes, which are read no more.
    void forget(std::size_t n);

private:
    void grow(std::size_t n);
    char *data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool mapped_ = false;
};

template <class T> class RunArray {
public:
    void push(T v)
    {
        std::memcpy(bytes_.room(sizeof(T)), &v, sizeof(T));
        bytes_.added(sizeof(T));
    }
    // Room for `n` more values after size(), and the number then written.
    T *room(std::size_t n) { return reinterpret_cast<T *>(bytes_.room(n * sizeof(T))); }
    void added(std::size_t n) { bytes_.added(n * sizeof(T)); }
    const T *data() const { return reinterpret_cast<const T *>(bytes_.data()); }
    std::size_t size() const { return bytes_.size() / sizeof(T); }
    void release() { bytes_.release(); }
    void forget(std::size_t n) { bytes_.forget(n * sizeof(T)); }

private:
    RunBytes bytes_;
};

// The texts a run's column has met, while they are few: code 0 is "", the
// others in the order met.
struct RunCoding {
    std::vector<std::string> texts{std::string()};
    std::unordered_map<std::string_view, std::uint8_t> codes; // into texts
    // The raw Jet bytes of texts met lately and their codes, so that a text
    // met again need not be turned into UTF-8 and looked up: a slot for
    // each value of a hash of the bytes, the last met kept.
    struct Seen {
        std::string raw;
        std::uint8_t code = 0;
        bool used = false;
    };
    static constexpr std::size_t kSeenSlots = 256;
    std::vector<Seen> seen; // kSeenSlots once the first text is met
};

// What one thread writes for every row, kept off the cache lines of what
// another thread writes at the same time.
inline constexpr std::size_t kOwnLine = 64;

// One column's values in a run.
struct alignas(kOwnLine) RunPart {
    ColumnData::Type type = ColumnData::Type::Integer;
    bool shortIntegers = false;
    std::vector<std::uint8_t> nulls; // bit (row & 7) of byte row / 8; may end early
    std::size_t nullCount = 0;
    RunArray<std::int16_t> shorts;
    RunArray<std::int32_t> ints;
    RunArray<double> reals;
    // A text column: while `coded`, a code a row; else the texts back to
    // back and the end of each row's text; both from the row after the
    // `leading` Null rows that come before its first text.
    bool coded = true;
    std::size_t leading = 0;
    RunCoding table;
    RunArray<std::uint8_t> codes;
    RunBytes text;
    RunArray<std::uint32_t> ends;
    std::size_t bytes = 0; // the UTF-8 bytes of the run's texts
    std::size_t texts = 0; // the rows that hold a text (empty or not)

    void release();
};

// The sink of RowDecoder (TableRows.h) for one run.
class alignas(kOwnLine) RunColumns {
public:
    explicit RunColumns(const TableLayout &layout);

    void null(std::size_t c);
    void integer(std::size_t c, std::int64_t v)
    {
        RunPart &p = parts_[c];
        if (p.shortIntegers)
            p.shorts.push(static_cast<std::int16_t>(v));
        else
            p.ints.push(static_cast<std::int32_t>(v));
    }
    void real(std::size_t c, double v) { parts_[c].reals.push(v); }
    void jetText(std::size_t c, const unsigned char *p, std::size_t n);
    void utf8(std::size_t c, std::string_view s);
    void endRow() { ++rows_; }

    std::size_t rows() const { return rows_; }
    std::vector<RunPart> &parts() { return parts_; }

private:
    // Keeps the UTF-8 text `s` of coded part `p` as its code; when it is
    // one text too many, turns the part to texts and appends it (false).
    bool code(RunPart &p, std::string_view s, std::uint8_t *kept);
    void toTexts(RunPart &p);
    void appendText(RunPart &p, std::string_view s);

    std::vector<RunPart> parts_;
    std::size_t rows_ = 0;
    std::string scratch_;
};

// The table's columns made from the runs' parts, in run order: each part
// freed as soon as it is copied, the copying on up to `threads` threads.
// Throws ComError(kUnspecifiedError) when a column holds more text than
// its offsets can address.
TableData joinRuns(const TableLayout &layout, std::vector<RunColumns> &runs, unsigned threads);

} // namespace orv::jet
