#include "TableData.h"

#include <algorithm>
#include <cctype>

namespace orv {

void ColumnData::prepare(std::size_t rows, std::size_t textBytes, bool holdsText, bool allNull,
    bool shortIntegers, bool zeroed)
{
    rows_ = rows;
    nulls_.assign((rows + 7) / 8, allNull ? 0xFF : 0);
    shorts_ = {};
    isShort_ = false;
    ints_ = {};
    reals_ = {};
    offsets_ = {};
    codes_ = {};
    arena_ = {};
    // Growing without a value leaves the new numbers unwritten.
    if (type_ == Type::Integer && shortIntegers) {
        if (zeroed)
            shorts_.assign(rows, 0);
        else
            shorts_.resize(rows);
        isShort_ = true;
    } else if (type_ == Type::Integer) {
        if (zeroed)
            ints_.assign(rows, 0);
        else
            ints_.resize(rows);
    } else if (type_ == Type::Real) {
        if (zeroed)
            reals_.assign(rows, 0);
        else
            reals_.resize(rows);
    } else if (holdsText) {
        offsets_.resize(rows + 1);
        offsets_[0] = 0;
        arena_.reserve(std::max(textBytes, kHeapText));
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
    offsets_.push_back(0);
    for (std::string_view t : texts) {
        arena_.insert(arena_.end(), t.begin(), t.end());
        offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
    }
    if (zeroed)
        codes_.assign(rows, 0);
    else
        codes_.resize(rows);
}

int TableData::findColumn(std::string_view name) const
{
    auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const std::string &n = columns_[i].name();
        if (n.size() == name.size()
            && std::equal(n.begin(), n.end(), name.begin(),
                [&](char a, char b) { return lower(a) == lower(b); }))
            return static_cast<int>(i);
    }
    return -1;
}

const std::vector<std::uint32_t> *TableData::storedOrder(std::size_t column) const
{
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
