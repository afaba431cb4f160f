/*
 * Reads result cells straight from the table's columns, turning result row k into a table row
 * through row() on each call.
 */
#include "StoredRows.h"

#include "jet/TableData.h"

namespace orv {

Value StoredRows::value(std::size_t j, std::size_t k) const
{
    const ColumnData &c = *columns_[j];
    const std::size_t r = row(k);
    if (c.isNull(r))
        return {};
    switch (c.type()) {
    case ColumnData::Type::Integer:
        return Value(c.integer(r));
    case ColumnData::Type::Real:
        return Value(c.real(r));
    case ColumnData::Type::Text:
        return Value(c.text(r));
    }
    return {};
}

bool StoredRows::texts(std::size_t j, Texts &out) const
{
    const ColumnData &c = *columns_[j];
    // A column that keeps each distinct text once has no text per row to point at; callers then
    // use value().
    if (c.type() != ColumnData::Type::Text || !c.holdsText())
        return false;
    out = Texts{c.textBytes().data(), c.textOffsets()};
    return true;
}

} // namespace orv
