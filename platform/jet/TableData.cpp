/*
 * Sizes a column's storage in one go before its rows are filled in, and finds columns and kept row
 * orders in a table. Both ways of preparing a column start from the same reset, so one may be
 * prepared again as another kind. Lookups are linear scans.
 */
#include "TableData.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace orv {

namespace {

// Makes `v` `n` values long, zeroed or left unwritten.
template <class V> void makeRoom(V &v, std::size_t n, bool zeroed)
{
    v.reserve(n);
    if (zeroed)
        v.assign(n, 0);
    else
        v.resize(n);
}

} // namespace

void ColumnData::prepare(std::size_t rows, std::size_t textBytes, bool holdsText, bool allNull,
    bool shortIntegers, bool zeroed)
{
    rows_ = rows;
    // Rounded up, so 9 rows take 2 bytes. With `allNull` the spare bits of the last byte are set
    // too: counting set bits would give 16.
    nulls_.assign((rows + 7) / 8, allNull ? 0xFF : 0);
    // Every store is emptied, since coded() and holdsText() tell the kind of column from which
    // stores hold something.
    shorts_ = {};
    isShort_ = false;
    ints_ = {};
    reals_ = {};
    offsets_ = {};
    codes_ = {};
    arena_ = {};
    if (type_ == Type::Integer && shortIntegers) {
        makeRoom(shorts_, rows, zeroed);
        isShort_ = true;
    } else if (type_ == Type::Integer) {
        makeRoom(ints_, rows, zeroed);
    } else if (type_ == Type::Real) {
        makeRoom(reals_, rows, zeroed);
    } else if (holdsText) {
        makeRoom(offsets_, rows + 1, false);
        offsets_[0] = 0;
        makeRoom(arena_, std::max(textBytes, kHeapText), false);
        arena_.resize(textBytes);
    }
}

void ColumnData::prepareCoded(
    std::size_t rows, const std::vector<std::string_view> &texts, bool zeroed)
{
    prepare(rows, 0, false);
    std::size_t bytes = 0;
    for (std::string_view t : texts)
        bytes += t.size();
    arena_.reserve(std::max(bytes, kHeapText));
    // Offsets here go by text, not by row: "", "ab", "c" give 0, 0, 2, 3, and code 1 reads from 0
    // to 2.
    offsets_.push_back(0);
    for (std::string_view t : texts) {
        arena_.insert(arena_.end(), t.begin(), t.end());
        offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
    }
    makeRoom(codes_, rows, zeroed);
}

int TableData::findColumn(std::string_view name) const
{
    auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const std::string &n = columns_[i].name();
        // Sizes are compared first because std::equal goes by the length of `n` alone.
        if (n.size() == name.size()
            && std::equal(n.begin(), n.end(), name.begin(),
                [&](char a, char b) { return lower(a) == lower(b); }))
            return static_cast<int>(i);
    }
    return -1;
}

const std::vector<std::uint32_t> *TableData::storedOrder(std::size_t column) const
{
    // The pointer returned may dangle once setStoredOrder() adds another column's order, as the
    // vector can then move.
    for (const auto &[c, rows] : storedOrders_)
        if (c == column)
            return &rows;
    return nullptr;
}

void TableData::setStoredOrder(std::size_t column, std::vector<std::uint32_t> rows)
{
    for (auto &[c, kept] : storedOrders_)
        if (c == column) {
            kept = std::move(rows);
            return;
        }
    storedOrders_.emplace_back(column, std::move(rows));
}

} // namespace orv
