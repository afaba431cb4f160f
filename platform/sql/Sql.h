// The SQL layer: connections and recordsets with the operations of a
// classic recordset, the query texts run unchanged by SQLite over the tables
// read from a Jet file.
//   Connection.h  opening a database (connection strings), closing it; the
//                 tables named read at once, the others when first queried
//   Recordset.h   running one query and reading its rows; a query declared
//                 as a walk of stored columns, taken at once
//   StoredRows.h  the rows of such a walk, read where the tables keep them
//   QueryMeter.h  what one query may cost
//   SqlTables.h   the tables as SQLite's virtual tables, the collation JET
//   AutoNew.h     a reference that makes its object on first use
// Inside the library: TableIndexes.h (each column's indexes), TableCursor.h
// (the plan of a query part and the cursor that walks a table).
// Needs orv_jet, orv_text and SQLite.
#pragma once

#include "sql/AutoNew.h"
#include "sql/Connection.h"
#include "sql/Recordset.h"
#include "sql/StoredRows.h"
