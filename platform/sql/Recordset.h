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

#include "jet/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

namespace orv {

class ColumnData;
class Connection;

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
    // On failure the recordset stays closed.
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

    // A text field of the current row without a copy, when its bytes are the
    // ones a table of the database holds (a text column read as it is, as
    // the names query reads its names): sets `text` to them and returns
    // true. Those bytes stay valid and unchanged for as long as a copy of
    // StoredTexts() is kept, whatever the recordset and its connection do
    // meanwhile. An empty text is always given this way. Returns false, and
    // leaves `text` alone, for any other field (Null, a number, a text the
    // query computed): Fields() reads those. Throws as Fields(index) does.
    bool StoredText(int index, std::string_view &text) const;
    // What keeps the texts of StoredText() alive: the open database's
    // tables. Empty when closed.
    std::shared_ptr<const void> StoredTexts() const;

    // The rows from the current one to the last, at once, without stepping
    // through them: for a query that reads stored columns of one table as
    // they are, with no condition, limit or computed value (as the names
    // query does). columns[j] is the stored column behind result column j,
    // and row(k) the table row of the k-th row the query would return. The
    // recordset is then at EOF. For any other query, or at EOF, returns
    // false and leaves the recordset as it was: read it row by row. What
    // `rows` gives stays valid for as long as a copy of StoredTexts() is
    // kept. Throws hr::kWrongState when closed.
    struct StoredRows {
        std::vector<const ColumnData *> columns;
        const std::uint32_t *rows = nullptr; // null: the rows first, first + 1, ...
        std::size_t first = 0;
        std::size_t count = 0;
        std::size_t row(std::size_t k) const { return rows ? rows[k] : first + k; }
    };
    bool ReadStoredRows(StoredRows &rows);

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
