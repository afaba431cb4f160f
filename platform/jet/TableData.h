// Column storage for the tables read from a Jet file. Everything is held
// compactly: a null flag per row in a bitmap, numbers in plain vectors,
// texts as UTF-8 in one arena per column with an offset per row, or, for a
// column of few distinct texts (a family, a rank), each distinct text once
// and a one-byte code per row. A TableData never changes after it has been
// read, so it may be shared between threads for reading.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace orv {

// An allocator whose containers leave new elements of a plain type
// unwritten when they grow without a value (resize(n)).
template <class T> struct Unwritten : std::allocator<T> {
    template <class U> struct rebind {
        using other = Unwritten<U>;
    };
    Unwritten() = default;
    template <class U> Unwritten(const Unwritten<U> &) noexcept { }
    template <class U> void construct(U *p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <class U, class... A> void construct(U *p, A &&...a)
    {
        ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
    }
};

class ColumnData {
public:
    enum class Type { Integer, Real, Text };

    // The most distinct texts that a coded column holds ("" included).
    static constexpr std::size_t kMaxCodes = 256;

    ColumnData(std::string name, Type type)
        : name_(std::move(name))
        , type_(type)
    {
    }

    // The column's name (UTF-8), its type and its number of rows.
    const std::string &name() const { return name_; }
    Type type() const { return type_; }
    std::size_t size() const { return rows_; }

    // The value of `row` (< size()), by the column's type: integer() only
    // for an Integer column, real() for a Real one, text() for a Text one;
    // a Null row reads as 0 or empty.
    bool isNull(std::size_t row) const { return (nulls_[row >> 3] >> (row & 7)) & 1; }
    std::int64_t integer(std::size_t row) const { return isShort_ ? shorts_[row] : ints_[row]; }
    double real(std::size_t row) const { return reals_[row]; }
    std::string_view text(std::size_t row) const
    {
        if (!codes_.empty()) {
            const unsigned c = codes_[row];
            return textBytes().substr(offsets_[c], offsets_[c + 1] - offsets_[c]);
        }
        if (offsets_.empty()) // every row so far is Null
            return {};
        return textBytes().substr(offsets_[row], offsets_[row + 1] - offsets_[row]);
    }
    // The bytes of every text of the column, back to back: text(row) lies
    // inside them.
    std::string_view textBytes() const { return std::string_view(arena_.data(), arena_.size()); }
    // Where each row's text lies in textBytes(), for a column that keeps a
    // text per row (holdsText()): row r from [r] to [r + 1].
    const std::uint32_t *textOffsets() const { return offsets_.data(); }

    // Appending, row after row. Texts must be valid UTF-8.
    void appendNull()
    {
        pushFlag(true);
        pushPlaceholder();
    }
    void appendInteger(std::int32_t v)
    {
        pushFlag(false);
        lengthen();
        ints_.push_back(v);
    }
    void appendText(std::string_view v)
    {
        if (offsets_.empty()) {
            offsets_.assign(rows_ + 1, 0);
            arena_.reserve(kHeapText);
        }
        pushFlag(false);
        arena_.insert(arena_.end(), v.begin(), v.end());
        offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
    }

    // Filling in place, as the reader does: prepare() makes the column
    // exactly `rows` rows long, every row a non-Null 0 or empty text (every
    // row Null when `allNull`), with `textBytes` bytes of text storage (a
    // text column that `holdsText` not keeps no offsets: all its rows must
    // be Null). Each row may then be set once, rows set from several
    // threads at once as long as no two threads set the same row; a text
    // row's bytes are written by the caller at textData() + its start, and
    // setTextEnd() records where they end (the end of the previous row is
    // where they start). Texts must be valid UTF-8.
    // An Integer column prepared `shortIntegers` keeps 16 bits a row: every
    // number set must fit them. Prepared not `zeroed`, the numbers (and the
    // codes of a coded column) are left unwritten: every row's must be set.
    void prepare(std::size_t rows, std::size_t textBytes, bool holdsText, bool allNull = false,
        bool shortIntegers = false, bool zeroed = true);
    // The same for a coded text column: `texts` are its distinct texts,
    // the first of them "", and every row starts as code 0; setCode() gives
    // a row the text of that index.
    void prepareCoded(
        std::size_t rows, const std::vector<std::string_view> &texts, bool zeroed = true);
    void setNull(std::size_t row)
    {
        std::atomic_ref<std::uint8_t>(nulls_[row >> 3])
            .fetch_or(static_cast<std::uint8_t>(1u << (row & 7)), std::memory_order_relaxed);
    }
    void setInteger(std::size_t row, std::int32_t v)
    {
        if (isShort_)
            shorts_[row] = static_cast<std::int16_t>(v);
        else
            ints_[row] = v;
    }
    void setReal(std::size_t row, double v) { reals_[row] = v; }
    char *textData() { return arena_.data(); }
    void setTextEnd(std::size_t row, std::uint32_t end) { offsets_[row + 1] = end; }
    void setCode(std::size_t row, std::uint8_t code) { codes_[row] = code; }
    // True for a text column that keeps a text per row (prepare() with
    // `holdsText`, or appended texts), and for a coded one.
    bool holdsText() const { return !offsets_.empty() && codes_.empty(); }
    bool coded() const { return !codes_.empty(); }

    // The bytes the column holds (its storage, reserve included).
    std::size_t footprint() const
    {
        return nulls_.capacity() + shorts_.capacity() * sizeof(std::int16_t)
            + ints_.capacity() * sizeof(std::int32_t) + reals_.capacity() * sizeof(double)
            + offsets_.capacity() * sizeof(std::uint32_t) + codes_.capacity() + arena_.capacity();
    }

private:
    void pushFlag(bool null)
    {
        if ((rows_ & 7) == 0)
            nulls_.push_back(0);
        if (null)
            nulls_.back() = static_cast<std::uint8_t>(nulls_.back() | 1u << (rows_ & 7));
        ++rows_;
    }
    void pushPlaceholder()
    {
        if (type_ == Type::Integer) {
            lengthen();
            ints_.push_back(0);
        } else if (type_ == Type::Real)
            reals_.push_back(0);
        else if (!offsets_.empty()) // a column of Nulls only keeps no offsets
            offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
    }

    std::string name_;
    Type type_;
    std::size_t rows_ = 0;
    std::vector<std::uint8_t> nulls_; // bit (row & 7) of byte row / 8
    // Whole numbers of the file's types fit 32 bits (its Byte, Integer and
    // Yes/No columns 16).
    std::vector<std::int16_t, Unwritten<std::int16_t>> shorts_;
    bool isShort_ = false;
    std::vector<std::int32_t, Unwritten<std::int32_t>> ints_;
    // From 16-bit storage to 32-bit, before a row is appended.
    void lengthen()
    {
        if (!isShort_)
            return;
        ints_.assign(shorts_.begin(), shorts_.end());
        shorts_ = {};
        isShort_ = false;
    }
    std::vector<double, Unwritten<double>> reals_;
    // Texts: an end offset per row (after a leading 0), or, when coded, a
    // code per row and an end offset per distinct text.
    // The reader writes every offset and byte of text itself: they are not
    // zeroed first, which would take a single thread through all of them.
    std::vector<std::uint32_t, Unwritten<std::uint32_t>> offsets_;
    std::vector<std::uint8_t, Unwritten<std::uint8_t>> codes_;
    // On the heap, so that the texts stay where they are when the column is
    // moved.
    std::vector<char, Unwritten<char>> arena_;
    static constexpr std::size_t kHeapText = 64;
};

class TableData {
public:
    explicit TableData(std::string name)
        : name_(std::move(name))
    {
    }

    // The table's name, its rows (those of its first column) and columns.
    const std::string &name() const { return name_; }
    std::size_t rowCount() const { return columns_.empty() ? 0 : columns_.front().size(); }
    std::vector<ColumnData> &columns() { return columns_; }
    const std::vector<ColumnData> &columns() const { return columns_; }
    // Index of the column with this name (ASCII case-insensitive), or -1.
    int findColumn(std::string_view name) const;

    // The rows of text column `column` in the engine's order (Null first,
    // ties in row order), when the reader took it from the file's own
    // index and checked it; null when it did not (the column is then
    // sorted when its order is wanted).
    const std::vector<std::uint32_t> *storedOrder(std::size_t column) const;
    void setStoredOrder(std::size_t column, std::vector<std::uint32_t> rows);

private:
    std::string name_;
    std::vector<ColumnData> columns_;
    std::vector<std::pair<std::size_t, std::vector<std::uint32_t>>> storedOrders_;
};

} // namespace orv
