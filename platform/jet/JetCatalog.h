// The catalog of a Jet file: the tables that MSysObjects lists, each with
// its definition page and whether it is a system table.
#pragma once

#include "JetSource.h"
#include "ReadCost.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::jet {

struct CatalogTable {
    std::string name; // UTF-8
    std::uint32_t definitionPage = 0;
    bool system = false;
};

// Reads the tables that the catalog lists, in catalog order, through
// `mdb` (for the catalog's definition) and `source` (for its rows),
// charging `cost`. Throws ComError(kUnspecifiedError) when the catalog's
// definition, map or rows are damaged, when it lacks its Id, Name, Type or
// Flags column, does not list itself, or lists one table twice (two names
// equal without regard to case, or two names for one definition page).
std::vector<CatalogTable> readCatalog(MdbHandle *mdb, const OpenSource &source, ReadCost &cost);

// Equal table names, without regard to case (full Unicode case folding).
bool sameTableName(std::string_view a, std::string_view b);

} // namespace orv::jet
