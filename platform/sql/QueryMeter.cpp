/*
 * Starts from the fixed allowances and raises all three limits by each table's rows and text, so a
 * first table of 1,000 rows takes values from 20,000 to 28,000.
 */
#include "QueryMeter.h"

namespace orv {

QueryMeter::QueryMeter(const std::vector<std::shared_ptr<const TableData>> &tables)
    : limits_{kBaseValues, kBaseTextBytes, kBaseWork}
{
    for (const auto &t : tables)
        if (t)
            addTable(*t);
}

void QueryMeter::addTable(const TableData &table)
{
    limits_.values += kValuesPerRow * table.rowCount();
    limits_.work += kWorkPerRow * table.rowCount();
    for (const ColumnData &c : table.columns())
        if (c.type() == ColumnData::Type::Text)
            for (std::size_t r = 0; r < c.size(); ++r)
                limits_.textBytes += c.text(r).size();
}

} // namespace orv
