// The rows of one query, read forward from the first, with the operations
// of an ADO recordset: Open, EOF, MoveNext, Fields, Close.
//
// The query text is run unchanged by SQLite over the tables of the
// connection (see SqlTables); one statement, with or without a closing ";".
// Errors raise ComError:
//   hr::kNoSuchTable       the text names a table that the database lacks;
//   hr::kSyntaxError       SQLite refuses the text otherwise (bad syntax, an
//                          unknown column, a second statement, anything but
//                          reading);
//   hr::kUnspecifiedError  a row cannot be produced while stepping, or the
//                          query has done more work, since Open, than its
//                          connection's QueryMeter allows (a damaged file
//                          whose rows all join with each other);
//   hr::kWrongState        Open on an open recordset or a closed connection,
//                          or reading a closed recordset or past EOF;
//   hr::kItemNotFound      a field position or name that the result lacks.
// A recordset keeps the rows it reads valid even if its connection is
// closed meanwhile.
#pragma once

#include "StoredRows.h"
#include "jet/Value.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace orv {

class Connection;

// A query declared to read, from the table `table`, the stored columns
// `columns` (result column j is columns[j]) of every row, in the engine's
// order of the text column `orderBy`. Names as the table has them (compared
// as SQLite compares names: ASCII letters without regard to case).
struct StoredWalk {
    std::string table;
    std::vector<std::string> columns;
    std::string orderBy;
};

inline constexpr int adOpenKeyset = 1;
inline constexpr int adLockOptimistic = 3;
inline constexpr long adCmdText = 1;

class Recordset {
public:
    Recordset();
    ~Recordset(); // closes
    Recordset(const Recordset &) = delete;
    Recordset &operator=(const Recordset &) = delete;

    // Runs `source` on `connection`; positioned on the first row, or at EOF
    // for an empty result. The cursor and lock types and the options are
    // taken as given (a forward, read-only text command is all there is).
    // On failure the recordset stays closed. A table that the connection
    // reads when a statement first names it, and that cannot be read, fails
    // the statement with the reader's error (ComError, hr::kUnspecifiedError
    // for damage) or std::bad_alloc.
    void Open(const std::string &source, Connection &connection, int cursorType = adOpenKeyset,
        int lockType = adLockOptimistic, long options = adCmdText);

    // True after the last row, or at once for an empty result. (ADO calls
    // this EOF, which C++ reserves for a macro.) Throws hr::kWrongState
    // when closed.
    bool Eof() const;
    // Moves to the next row, or to EOF after the last one.
    void MoveNext();

    // The value of the current row, by 0-based position or by the result
    // column's name as SQLite gives it ("Estatus" for "SELECT Taxa.Estatus",
    // the alias after AS), compared without regard to case (accented
    // letters too). The first of several equal names wins.
    Value Fields(int index) const;
    Value Fields(std::string_view name) const;

    // The rows from the first to the last, at once, without stepping
    // through them, for a query that the caller declares to be a walk of
    // stored columns (`declared`): every row of one table, in the engine's
    // order of one of its text columns, each result column a stored column
    // as it is, with no condition, limit or computed value, as the names
    // query is. The caller answers for what SQLite cannot tell; the
    // recordset checks the rest: that it is on its first row, that each
    // result column comes from the declared table and column (as SQLite
    // reports the origin of a result column), that the order column is a
    // text column, and that the first row SQLite gave is the walk's first.
    // Then `rows` holds the rows the query would return, and the recordset
    // is at EOF. Otherwise (also at EOF, or after MoveNext) returns false and
    // leaves the recordset as it was: read it row by row. Throws
    // hr::kWrongState when closed.
    bool ReadStoredRows(const StoredWalk &declared, StoredRows &rows);

    // Closes the recordset; does nothing when it is closed. It may be
    // opened again.
    void Close();
    // 0 when closed, 1 when open.
    long State() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace orv
