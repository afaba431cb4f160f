// How SQLite plans and walks one of the tables that SqlTables shows it
// (inside orv_sql): the plan chosen for each part of a query (an index for
// an equality, the engine's order for an ORDER BY on a text column, else
// every row) and the cursor that hands SQLite the values.
#pragma once

#include "QueryMeter.h"
#include "TableIndexes.h"

#include <sqlite3.h>

namespace orv::SqlTables {

// One virtual table: its rows and the meter every value is charged to.
struct Vtab : sqlite3_vtab {
    SharedTable *table = nullptr;
    QueryMeter *meter = nullptr;
};

// Sets the methods of `module` that plan a query and walk the rows (every
// one but those that make and drop a table: xCreate, xConnect,
// xDisconnect, xDestroy). Their sqlite3_vtab is a Vtab.
void setCursorMethods(sqlite3_module &module);

} // namespace orv::SqlTables
