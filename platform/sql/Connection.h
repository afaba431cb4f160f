// A connection to a Jet database, with the operations and error numbers of
// an ADO connection: Open with a connection string, State, Close.
//
// The connection string is a list of "key=value;" pairs. Keys are compared
// without regard to case; blanks around keys and around unquoted values are
// dropped. A value may be quoted with double or single quotes (a doubled
// quote inside stands for one), so a path that holds ";", "=", quotes or
// outer blanks still names one file; quoteConnectionValue() writes such a
// value. Recognised keys: Provider (must be Microsoft.Jet.OLEDB.4.0), Data
// Source (the file), User ID and Password (the engine's default account:
// "Admin" or nothing, with an empty password), Jet OLEDB:Database Password.
// Others are ignored; when a key comes twice the last one counts.
//
// Opening reads every user table of the file into memory and closes the
// file again, or, when the owner has named the tables its queries need
// (ReadTablesAtOnce), those alone: any other table is read when a statement
// first names it. Queries then run on SQLite over those tables (see
// Recordset), so the file is never held open, locked or written. The password is used
// to check the file and then forgotten: it is neither kept nor logged, and
// no error description repeats it or the connection string.
//
// A connection and the recordsets opened on it are used from one thread at
// a time; several threads query one database through connections of
// their own (OpenSharing).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace orv {

class QueryMeter;
class TableData;
namespace SqlTables {
class Registered;
}

// `value` as it must be written after "key=" so that it reads back
// unchanged: as it is when it holds no ";", "=", quote or outer blank, else
// in double quotes (inner double quotes doubled), or in single quotes when
// it holds double quotes but no single quote.
std::string quoteConnectionValue(std::string_view value);

class Connection {
public:
    // A new, closed connection.
    Connection();
    // Closes the connection; recordsets still open on it keep their rows.
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens the database. Throws ComError:
    //   hr::kProviderNotFound     the Provider is missing or another one;
    //   hr::kWrongState           the connection is already open (it stays
    //                             open, unchanged);
    //   hr::kUnspecifiedError     the string cannot be read (an unclosed
    //                             quote, a part without "="), or the file
    //                             is missing, locked, not a database, or
    //                             has a damaged table among those read at
    //                             once (JetFile's numbers);
    //   hr::kAuthenticationFailed the database password is wrong, or an
    //                             account other than Admin is asked for.
    // `userId` and `password`, when not empty, stand for User ID and
    // Password of the string. `options` is ignored. On any other failure
    // the connection stays closed.
    void Open(const std::string &connectionString, const std::string &userId = {},
        const std::string &password = {}, long options = -1);

    // Names the tables that Open and OpenBuffer read at once, so that their
    // damage refuses the database there (names compared as SQLite compares
    // them, ASCII letters without regard to case; a name that the file does
    // not hold is no error, its queries find no such table). Every other
    // table is read when the first statement that names it is prepared
    // (Recordset::Open), and a failure to read it is that statement's
    // error; the file is kept for that (no file handle: JetFile opens it
    // anew for each read, and refuses a file replaced meanwhile), or the
    // bytes given to OpenBuffer. Without this call every table is read at
    // once. Used before opening; it holds for every later Open.
    void ReadTablesAtOnce(std::vector<std::string> tables);

    // Opens a database held in memory, as Open does a file: the same reading
    // of the user tables and the same error numbers (JetFile::openBuffer's).
    // Used by the fuzz target; the program opens files.
    void OpenBuffer(std::string bytes, const std::string &databasePassword = {});

    // Opens tables already in memory as Open opens those of a file: the
    // same queries, limits and errors. For tests and tools. Throws
    // hr::kWrongState when open, hr::kUnspecifiedError when SQLite refuses a
    // table.
    void OpenTables(std::vector<std::shared_ptr<const TableData>> tables);

    // Opens the database that `other` has open, without reading it again:
    // the same tables and the same indexes (each built once for both), with
    // a SQL engine and a meter of its own, so that this connection and
    // `other` may be used from two threads at once, and either closed
    // first. The same queries, limits and errors as `other`. Throws
    // hr::kWrongState when this one is open or `other` closed, and
    // hr::kUnspecifiedError when SQLite refuses a table.
    void OpenSharing(const Connection &other);

    // Starts building the indexes that lookups by number use, beside the
    // caller: those of the numeric columns named in `columns` (table,
    // column; names as SQL compares them, unknown ones left out), or every
    // numeric column's when none are named. Open leaves them to be built on
    // first use. Lookups need not wait: one that needs an index being built
    // waits for that index alone, and every answer is the same as without
    // it. Does nothing when closed or when started before.
    void BuildIndexes(const std::vector<std::pair<std::string, std::string>> &columns = {});
    // Returns once the indexes that BuildIndexes() started are built (at
    // once when none were started, or when closed). Throws std::bad_alloc,
    // once, when memory ran out while building them.
    void WaitForIndexes();

    // 0 when closed, 1 when open.
    long State() const;

    // Closes the connection; does nothing when it is closed. Recordsets
    // still open on it can be read to their end and closed.
    void Close();

    // The SQL engine over the open database; null while closed.
    sqlite3 *sqlHandle() const;

private:
    friend class Recordset;
    // Shares the SQL engine with a recordset, so that it outlives Close.
    std::shared_ptr<sqlite3> sharedHandle() const;
    // Shares the meter of the queries' work with a recordset.
    std::shared_ptr<QueryMeter> sharedMeter() const;
    // The tables the SQL engine reads; they live as long as its handle.
    std::shared_ptr<SqlTables::Registered> sharedTables() const;

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace orv
