// Name lists made in memory, for the query tests and benchmarks: the two
// tables the program reads, with the columns it reads, filled row by row and
// handed to Connection::OpenTables.
#pragma once

#include "jet/TableData.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace testsupport {

class NameTables {
public:
    NameTables()
        : taxa_(std::make_shared<orv::TableData>("Taxa"))
        , relacion_(std::make_shared<orv::TableData>("Relación"))
    {
        taxa_->columns().emplace_back("ID", orv::ColumnData::Type::Integer);
        taxa_->columns().emplace_back("Taxa", orv::ColumnData::Type::Text);
        taxa_->columns().emplace_back("Estatus", orv::ColumnData::Type::Integer);
        relacion_->columns().emplace_back("IDsinónimo", orv::ColumnData::Type::Integer);
        relacion_->columns().emplace_back("IDválido", orv::ColumnData::Type::Integer);
    }

    // A Taxa row.
    void name(std::int32_t id, std::string_view text, std::int32_t status)
    {
        taxa_->columns()[0].appendInteger(id);
        taxa_->columns()[1].appendText(text);
        taxa_->columns()[2].appendInteger(status);
    }

    // A Relación row: `synonym` is a synonym of `correct`.
    void link(std::int32_t synonym, std::int32_t correct)
    {
        relacion_->columns()[0].appendInteger(synonym);
        relacion_->columns()[1].appendInteger(correct);
    }

    std::vector<std::shared_ptr<const orv::TableData>> tables() const { return {taxa_, relacion_}; }

private:
    std::shared_ptr<orv::TableData> taxa_;
    std::shared_ptr<orv::TableData> relacion_;
};

} // namespace testsupport
