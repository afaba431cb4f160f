// A connection to a Jet database, with the operations and error numbers of
// an ADO connection: Open with a connection string, State, Close.
//
// The connection string is a list of "key=value;" pairs. Values may be
// quoted with double or single quotes (a doubled quote inside stands for
// one), so a path that holds ";", "=" or quotes still names one file.
// Recognised keys: Provider (must be Microsoft.Jet.OLEDB.4.0), Data Source,
// User ID, Jet OLEDB:Database Password. Others are ignored.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace orv {

// Quotes a value for a connection string when it needs quoting.
std::string quoteConnectionValue(std::string_view value);

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens the database. Throws ComError: hr::kProviderNotFound for another
    // provider, and the numbers of JetFile::open for the file itself. On
    // failure the connection stays closed.
    void Open(const std::string &connectionString, const std::string &userId = {},
        const std::string &password = {}, long options = -1);

    // 0 when closed, 1 when open.
    long State() const;

    // Closes the connection; recordsets opened on it must be closed first.
    void Close();

    // The SQL engine over the open database; null while closed.
    sqlite3 *sqlHandle() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace orv
