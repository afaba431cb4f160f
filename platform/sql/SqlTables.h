// The tables read from a Jet file, made visible to SQLite as read-only
// virtual tables, and the engine's name order as the SQLite collation JET.
//
// Tables may also be read only when a statement first names them
// (registerTablesReadOnUse()), so that the tables no query uses are never
// read. Each table keeps its own name (accents included) and its columns their
// names and types: INTEGER, REAL, or TEXT COLLATE JET. An equality test on
// any column is answered from an index of that column, built the first time
// it is needed, so lookups by key and joins do not read the whole table. An
// ascending ORDER BY on one text column is answered by walking the column in
// the engine's order (computed once per column), so SQLite does not sort.
// No row can be inserted, changed or deleted.
#pragma once

#include "QueryMeter.h"
#include "jet/TableData.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace orv {
class JetFile;
}

namespace orv::SqlTables {

// The name under which the engine's order is registered.
inline constexpr char kCollationName[] = "JET";

// Rows of one table in an order: table->columns() read at rows[pos], ...,
// rows[end - 1] (at pos, ..., end - 1 when rows is null).
struct Walk {
    const TableData *table = nullptr;
    const std::uint32_t *rows = nullptr;
    std::size_t pos = 0;
    std::size_t end = 0;
};

// Registers the collation JET on `db`, comparing UTF-8 texts in the order of
// JetCollation::general(). Each distinct text's sort key is made once per
// query (kept while `meter` counts the same query, at most kKeyCacheBytes
// of texts and keys), so that sorting many rows costs a lookup per
// comparison, not two sort keys. Every comparison is charged to `meter`;
// once the query has gone past its limits, comparisons fall back to the
// byte order, which is cheap, since the query is about to be stopped and
// its order no longer matters. Throws ComError(hr::kUnspecifiedError) when
// SQLite refuses it.
void registerCollation(sqlite3 *db, std::shared_ptr<QueryMeter> meter);

// The most bytes of texts and sort keys that the collation keeps for one
// query; past it the keys are made anew.
inline constexpr std::size_t kKeyCacheBytes = 16u << 20;

// Creates one virtual table in `db` for each of `tables`, named as the table.
// The collation must be registered first. Every text handed to SQLite is
// charged to `meter`. The tables are shared, never
// changed, and kept alive for as long as `db` is (also after a
// sqlite3_close_v2 that waits for statements). Tables without columns, and
// tables whose names SQLite keeps for itself ("sqlite_..."), are left out,
// since no query can name them. Throws ComError(hr::kUnspecifiedError) when
// SQLite refuses a table; the tables created before it stay. The numeric
// columns' indexes are built on first use, or all together through the
// object returned, which the caller may keep (the tables stay SQLite's).
class Registered;
std::shared_ptr<Registered> registerTables(sqlite3 *db,
    std::vector<std::shared_ptr<const TableData>> tables, std::shared_ptr<QueryMeter> meter);

// Tables of `file` to be read when a statement first names them: each of
// `names` (the file's, UTF-8) that names no table registered before, and
// that SQLite does not keep for itself, becomes a table of `db` that is
// read from `file` (kept for that) while the statement that first names it
// is prepared, and added then to `meter`'s limits as if read at once. A
// table that cannot be read fails that statement; its error (the reader's
// ComError, or std::bad_alloc) is kept for Registered::takeReadFailure(),
// and the next statement that names the table tries again. A table without
// columns is "no such table", as one left out by registerTables(). Adds to
// `tables`, which must come from registerTables() on `db`; what is read
// stays until `db` is closed. Throws ComError(hr::kUnspecifiedError) when
// SQLite refuses a table.
void registerTablesReadOnUse(sqlite3 *db, const std::shared_ptr<Registered> &tables,
    std::shared_ptr<const JetFile> file, const std::vector<std::string> &names);

// Creates in `db` the tables of an earlier registerTables() call, `from`,
// as that call made them in its own database: the same rows and the same
// indexes, each built once for both (the indexes may be asked for from
// several threads at once), the tables read on use that `from` has read
// among them; those it has not read yet are read on use in `db` from the
// same file, for `db` alone. Every text handed to SQLite from `db` is
// charged to `meter`, so each database keeps a meter of its own. The
// tables stay alive for as long as either database is. Not while `from`'s
// database prepares a statement on another thread (which may read a table
// on use). Throws as registerTables does.
std::shared_ptr<Registered> registerSharedTables(
    sqlite3 *db, const std::shared_ptr<Registered> &from, std::shared_ptr<QueryMeter> meter);

// The tables of one registerTables() call.
class Registered {
public:
    virtual ~Registered() = default;
    // Starts building the indexes of the numeric columns named in `columns`
    // (table, column; ASCII letters without regard to case; names of no
    // numeric column left out), or of every numeric column when none are
    // named, of the tables read at once (those read on use build theirs on
    // first use), on a thread of its own when the thread budget has one
    // (else at once, here). Queries need not wait for it: a query that
    // needs an index being built waits for that index alone, and answers
    // are the same as without it. Does nothing once started.
    virtual void buildIndexes(const std::vector<std::pair<std::string, std::string>> &columns) = 0;
    // Returns once the indexes started by buildIndexes() are built, at once
    // when none were started. Rethrows what stopped the build (e.g.
    // std::bad_alloc, once); the indexes not built are then built on first
    // use.
    virtual void waitForIndexes() = 0;
    // Every row of the table named `table` in the engine's order of its text
    // column `column` (Null first, ties in row order): the order in which
    // an ORDER BY on that column alone walks it. The rows stay valid as
    // long as the tables do. False, and `out` left alone, when there is no
    // such table or text column. Throws std::bad_alloc.
    virtual bool orderedRows(std::string_view table, std::string_view column, Walk &out) = 0;
    // What stopped the last statement from reading a table it names (see
    // registerTablesReadOnUse()), and forgets it; null when nothing did.
    virtual std::exception_ptr takeReadFailure() = 0;
    // True while a table read on use is being declared to SQLite: the
    // declaration (this module's own CREATE TABLE text) is parsed inside the
    // statement being prepared, and an authorizer must let it through.
    virtual bool declaringTable() const = 0;
};

} // namespace orv::SqlTables
