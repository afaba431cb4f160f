// The tables read from a Jet file, made visible to SQLite as read-only
// virtual tables, and the engine's name order as the SQLite collation JET.
//
// Each table keeps its own name (accents included) and its columns their
// names and types: INTEGER, REAL, or TEXT COLLATE JET. An equality test on
// any column is answered from an index of that column, built the first time
// it is needed, so lookups by key and joins do not read the whole table. An
// ascending ORDER BY on one text column is answered by walking the column in
// the engine's order (computed once per column), so SQLite does not sort.
// No row can be inserted, changed or deleted.
#pragma once

#include "jet/TableData.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct sqlite3;

namespace orv::SqlTables {

// The name under which the engine's order is registered.
inline constexpr char kCollationName[] = "JET";

// The rows that one cursor of these tables walks: table->columns() read at
// rows[pos], ..., rows[end - 1] (at pos, ..., end - 1 when rows is null).
struct Walk {
    const TableData *table = nullptr;
    const std::uint32_t *rows = nullptr;
    std::size_t pos = 0;
    std::size_t end = 0;
};

// The cursor that last handed a column value to SQLite on this thread, or
// null when none did since forgetLastCursor(). It stays valid only while
// its statement is neither reset nor finalized.
const void *lastCursor();
void forgetLastCursor();
// The rows `cursor` (from lastCursor()) walks from its current row on.
Walk remainingRows(const void *cursor);

// Registers the collation JET on `db`, comparing UTF-8 texts with
// JetCollation::general(). Throws ComError(hr::kUnspecifiedError) when
// SQLite refuses it.
void registerCollation(sqlite3 *db);

// Creates one virtual table in `db` for each of `tables`, named as the table.
// The collation must be registered first. The tables are shared, never
// changed, and kept alive for as long as `db` is (also after a
// sqlite3_close_v2 that waits for statements). Tables without columns, and
// tables whose names SQLite keeps for itself ("sqlite_..."), are left out,
// since no query can name them. Throws ComError(hr::kUnspecifiedError) when
// SQLite refuses a table; the tables created before it stay.
void registerTables(sqlite3 *db, std::vector<std::shared_ptr<const TableData>> tables);

} // namespace orv::SqlTables
