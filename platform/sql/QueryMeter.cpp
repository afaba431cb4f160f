#include "QueryMeter.h"

namespace orv {

QueryMeter::QueryMeter(const std::vector<std::shared_ptr<const TableData>> &tables)
    : limits_{kBaseValues, kBaseTextBytes, kBaseWork}
{
    for (const auto &t : tables) {
        if (!t)
            continue;
        limits_.values += kValuesPerRow * t->rowCount();
        limits_.work += kWorkPerRow * t->rowCount();
        for (const ColumnData &c : t->columns())
            if (c.type() == ColumnData::Type::Text)
                for (std::size_t r = 0; r < c.size(); ++r)
                    limits_.textBytes += c.text(r).size();
    }
}

} // namespace orv
