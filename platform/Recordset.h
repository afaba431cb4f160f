// The rows of one query, read forward from the first, with the operations
// of an ADO recordset: Open, EOF, MoveNext, Fields, Close.
//
// The query text is run unchanged by SQLite over the tables of the
// connection. Errors raise ComError: hr::kNoSuchTable for a missing table,
// hr::kSyntaxError for a text SQLite refuses, hr::kUnspecifiedError for a
// damaged table, hr::kWrongState for reading a closed recordset or past EOF,
// hr::kItemNotFound for an unknown field.
#pragma once

#include "Value.h"

#include <memory>
#include <string>
#include <string_view>

struct sqlite3_stmt;

namespace orv {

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
    // for an empty result.
    void Open(const std::string &source, Connection &connection, int cursorType = adOpenKeyset,
        int lockType = adLockOptimistic, long options = adCmdText);

    // True after the last row, or at once for an empty result. (ADO calls
    // this EOF, which C++ reserves for a macro.)
    bool Eof() const;
    void MoveNext();

    // The value of the current row, by 0-based position or by column name
    // (case-insensitive).
    Value Fields(int index) const;
    Value Fields(std::string_view name) const;

    void Close();
    long State() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace orv
