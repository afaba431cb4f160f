#include "TableData.h"

#include <algorithm>
#include <cctype>

namespace orv {

void ColumnData::appendColumn(ColumnData &&other)
{
    if (other.size() == 0)
        return;
    const std::size_t before = nulls_.size();
    nulls_.insert(nulls_.end(), other.nulls_.begin(), other.nulls_.end());
    if (other.isWide_)
        widen();
    if (isWide_) {
        wide_.insert(wide_.end(), other.ints_.begin(), other.ints_.end());
        wide_.insert(wide_.end(), other.wide_.begin(), other.wide_.end());
    } else {
        ints_.insert(ints_.end(), other.ints_.begin(), other.ints_.end());
    }
    reals_.insert(reals_.end(), other.reals_.begin(), other.reals_.end());
    if (type_ == Type::Text && !(offsets_.empty() && other.offsets_.empty())) {
        if (offsets_.empty())
            offsets_.assign(before + 1, 0);
        const std::uint32_t base = static_cast<std::uint32_t>(arena_.size());
        arena_.append(other.arena_);
        if (other.offsets_.empty())
            offsets_.insert(offsets_.end(), other.size(), base);
        else
            for (std::size_t i = 1; i < other.offsets_.size(); ++i)
                offsets_.push_back(base + other.offsets_[i]);
    }
    other = ColumnData(other.name_, other.type_);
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

} // namespace orv
