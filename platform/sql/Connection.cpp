#include "Connection.h"

#include "QueryMeter.h"
#include "SqlTables.h"
#include "jet/ComError.h"
#include "jet/JetFile.h"

#include <sqlite3.h>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace orv {

namespace {

constexpr std::string_view kProvider = "Microsoft.Jet.OLEDB.4.0";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, whatever the locale; other bytes have to match exactly.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// What Open needs of a connection string. A key that is absent leaves its
// field empty.
struct Settings {
    bool hasProvider = false;
    std::string provider;
    std::string dataSource;
    std::string userId;
    std::string password;
    std::string databasePassword;
};

[[noreturn]] void refuseString()
{
    // The string itself is not repeated: it may hold a password.
    throw ComError(hr::kUnspecifiedError, "the connection string cannot be read");
}

// Reads "key=value;" pairs. Empty parts and blanks between parts are
// skipped; a part without "=", an empty key, an unclosed quote or text
// after a closing quote refuse the whole string.
Settings readSettings(std::string_view s)
{
    Settings out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        while (i < n && (isBlank(s[i]) || s[i] == ';'))
            ++i;
        if (i >= n)
            break;
        // Whichever of "=" and ";" comes first decides: a ";" or the end of the string means a
        // part without a value. Only the first "=" separates, so Data Source=a=b gives the value
        // a=b.
        const std::size_t eq = s.find_first_of("=;", i);
        if (eq == std::string_view::npos || s[eq] == ';')
            refuseString();
        const std::string_view key = trimmed(s.substr(i, eq - i));
        if (key.empty())
            refuseString();
        i = eq + 1;
        while (i < n && isBlank(s[i]))
            ++i;
        std::string value;
        if (i < n && (s[i] == '"' || s[i] == '\'')) {
            const char quote = s[i++];
            bool closed = false;
            while (i < n) {
                if (s[i] == quote) {
                    // A doubled quote inside a quoted value stands for one quote character:
                    // 'it''s' is read as it's. A single one ends the value.
                    if (i + 1 < n && s[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += s[i++];
            }
            if (!closed)
                refuseString();
            while (i < n && isBlank(s[i]))
                ++i;
            if (i < n && s[i] != ';')
                refuseString();
        } else {
            std::size_t semicolon = s.find(';', i);
            if (semicolon == std::string_view::npos)
                semicolon = n;
            // Only unquoted values lose their outer blanks; a quoted value keeps them, which is
            // why quoteConnectionValue() quotes a value with blanks at its ends.
            value = trimmed(s.substr(i, semicolon - i));
            i = semicolon;
        }
        if (i < n)
            ++i; // the ';'

        // Keys match in any letter case and unknown ones are ignored. When a key is repeated, the
        // last value wins.
        if (equalsIgnoringCase(key, "Provider")) {
            out.hasProvider = true;
            out.provider = std::move(value);
        } else if (equalsIgnoringCase(key, "Data Source")) {
            out.dataSource = std::move(value);
        } else if (equalsIgnoringCase(key, "User ID")) {
            out.userId = std::move(value);
        } else if (equalsIgnoringCase(key, "Password")) {
            out.password = std::move(value);
        } else if (equalsIgnoringCase(key, "Jet OLEDB:Database Password")) {
            out.databasePassword = std::move(value);
        }
    }
    return out;
}

// Reads every table, one after the other in the order of `names` (the
// catalog's, the names table first), each on every thread the budget has:
// one table's pages spread over all the CPUs finish sooner than several
// tables sharing them, the largest holding up the end. The first failure
// is thrown.
std::vector<std::shared_ptr<const TableData>> readTables(
    const JetFile &file, const std::vector<std::string> &names)
{
    std::vector<std::shared_ptr<const TableData>> tables;
    tables.reserve(names.size());
    for (const std::string &name : names)
        tables.push_back(std::make_shared<const TableData>(file.readTable(name)));
    return tables;
}

// Lets statements read and nothing else: no writing, no ATTACH (which could
// make a file), no PRAGMA. The declaration of a table read on use, made by
// the table module itself, is let through.
int readOnly(void *tables, int action, const char *, const char *, const char *, const char *)
{
    if (static_cast<const SqlTables::Registered *>(tables)->declaringTable())
        return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// The work one query may do between two looks at its meter.
constexpr int kProgressInterval = 1000;

// A nonzero result makes SQLite interrupt the running statement, so a meter that turns down the
// charge ends the query.
int onProgress(void *meter)
{
    return static_cast<QueryMeter *>(meter)->chargeWork(kProgressInterval) ? 0 : 1;
}

struct Database {
    std::shared_ptr<sqlite3> db;
    std::shared_ptr<QueryMeter> meter;
    std::shared_ptr<SqlTables::Registered> tables;
};

// The tables of a file: those read at open, and the names of those to read
// on use (with the file that holds them, null when there are none).
struct FileTables {
    std::vector<std::shared_ptr<const TableData>> read;
    std::shared_ptr<const JetFile> file;
    std::vector<std::string> later;
};

// Reads the tables of `file` named in `atOnce` (every table when it holds
// nothing), and leaves the others to be read on use.
FileTables tablesOf(
    std::unique_ptr<JetFile> file, const std::optional<std::vector<std::string>> &atOnce)
{
    FileTables out;
    const std::vector<std::string> names = file->tableNames();
    if (!atOnce) {
        out.read = readTables(*file, names);
        return out;
    }
    std::vector<std::string> now;
    for (const std::string &name : names) {
        bool named = false;
        for (const std::string &wanted : *atOnce)
            named = named || sqlite3_stricmp(name.c_str(), wanted.c_str()) == 0;
        (named ? now : out.later).push_back(name);
    }
    out.read = readTables(*file, now);
    if (!out.later.empty())
        out.file = std::move(file);
    return out;
}

// A new SQL engine that reads through `meter`, with the collation JET but
// no tables yet.
std::shared_ptr<sqlite3> startEngine(const std::shared_ptr<QueryMeter> &meter)
{
    // SQLite's count of the memory it holds takes one lock for the whole
    // process on every allocation, so connections used side by side on
    // several threads would wait for each other at each one. Nothing here
    // reads that count. Possible only before SQLite starts; if something
    // else started it first, the count stays (answers are the same).
    static const bool withoutCount = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    static_cast<void>(withoutCount);
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &raw,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX,
        nullptr);
    std::shared_ptr<sqlite3> db(raw, [](sqlite3 *p) { sqlite3_close_v2(p); });
    if (rc != SQLITE_OK)
        throw ComError(hr::kUnspecifiedError,
            std::string("cannot start the SQL engine: ") + sqlite3_errstr(rc));
    sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(raw, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Sorters and other temporary data stay in memory, never in a file:
    // their size is bounded by the meter's text limit.
    if (sqlite3_exec(raw, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw ComError(hr::kUnspecifiedError,
            std::string("cannot keep temporary data in memory: ") + sqlite3_errmsg(raw));
    SqlTables::registerCollation(raw, meter);
    return db;
}

// Once the tables are made: statements may read and nothing else, within
// the meter's limits.
void restrictEngine(sqlite3 *raw, SqlTables::Registered *tables, QueryMeter *meter)
{
    sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_set_authorizer(raw, readOnly, tables);
    sqlite3_progress_handler(raw, kProgressInterval, onProgress, meter);
}

Database makeDatabase(FileTables tables)
{
    Database out;
    out.meter = std::make_shared<QueryMeter>(tables.read);
    out.db = startEngine(out.meter);
    sqlite3 *raw = out.db.get();
    out.tables = SqlTables::registerTables(raw, std::move(tables.read), out.meter);
    if (tables.file)
        SqlTables::registerTablesReadOnUse(raw, out.tables, std::move(tables.file), tables.later);
    restrictEngine(raw, out.tables.get(), out.meter.get());
    return out;
}

// An engine of its own over the tables (and indexes) of `from`, with a
// meter of the same limits.
Database makeSharedDatabase(const Database &from)
{
    Database out;
    out.meter = std::make_shared<QueryMeter>(from.meter->limits());
    out.db = startEngine(out.meter);
    out.tables = SqlTables::registerSharedTables(out.db.get(), from.tables, out.meter);
    restrictEngine(out.db.get(), out.tables.get(), out.meter.get());
    return out;
}

} // namespace

// The counterpart of readSettings(): a value written this way is read back unchanged. Plain
// values, the empty one included, stay as they are; a;b becomes "a;b".
std::string quoteConnectionValue(std::string_view value)
{
    const bool plain = value.find_first_of(";=\"'") == std::string_view::npos
        && (value.empty() || (!isBlank(value.front()) && !isBlank(value.back())));
    if (plain)
        return std::string(value);
    // A value with double quotes but no single ones goes into single quotes and needs no doubling.
    // One that has both falls through to the loop below, which doubles each double quote.
    if (value.find('"') != std::string_view::npos && value.find('\'') == std::string_view::npos) {
        std::string out = "'";
        out.append(value);
        out += '\'';
        return out;
    }
    std::string out = "\"";
    for (char c : value) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
    return out;
}

struct Connection::Impl {
    std::shared_ptr<sqlite3> db;
    std::shared_ptr<QueryMeter> meter;
    std::shared_ptr<SqlTables::Registered> tables;
    // The tables read at open; none: every table.
    std::optional<std::vector<std::string>> atOnce;

    void open(FileTables read)
    {
        Database made = makeDatabase(std::move(read));
        db = std::move(made.db);
        meter = std::move(made.meter);
        tables = std::move(made.tables);
    }
};

Connection::Connection()
    : d(std::make_unique<Impl>())
{
}

Connection::~Connection() = default;

void Connection::Open(const std::string &connectionString, const std::string &userId,
    const std::string &password, long)
{
    if (d->db)
        throw ComError(hr::kWrongState, "the connection is already open");
    Settings s = readSettings(connectionString);
    if (!userId.empty())
        s.userId = userId;
    if (!password.empty())
        s.password = password;

    if (!s.hasProvider || !equalsIgnoringCase(trimmed(s.provider), kProvider))
        throw ComError(hr::kProviderNotFound, "provider not found: " + s.provider);
    // Without a workgroup file the engine knows one account, Admin, with
    // no password.
    if ((!s.userId.empty() && !equalsIgnoringCase(s.userId, "Admin")) || !s.password.empty())
        throw ComError(hr::kAuthenticationFailed, "not a valid account name or password");

    d->open(tablesOf(JetFile::open(s.dataSource, s.databasePassword), d->atOnce));
}

void Connection::ReadTablesAtOnce(std::vector<std::string> tables)
{
    d->atOnce = std::move(tables);
}

void Connection::OpenBuffer(std::string bytes, const std::string &databasePassword)
{
    if (d->db)
        throw ComError(hr::kWrongState, "the connection is already open");
    d->open(tablesOf(JetFile::openBuffer(std::move(bytes), databasePassword), d->atOnce));
}

void Connection::OpenTables(std::vector<std::shared_ptr<const TableData>> tables)
{
    if (d->db)
        throw ComError(hr::kWrongState, "the connection is already open");
    d->open(FileTables{std::move(tables), nullptr, {}});
}

void Connection::OpenSharing(const Connection &other)
{
    if (d->db)
        throw ComError(hr::kWrongState, "the connection is already open");
    if (!other.d->db)
        throw ComError(hr::kWrongState, "the connection shared is closed");
    Database made = makeSharedDatabase(Database{other.d->db, other.d->meter, other.d->tables});
    d->db = std::move(made.db);
    d->meter = std::move(made.meter);
    d->tables = std::move(made.tables);
}

void Connection::BuildIndexes(const std::vector<std::pair<std::string, std::string>> &columns)
{
    if (d->tables)
        d->tables->buildIndexes(columns);
}

void Connection::WaitForIndexes()
{
    if (d->tables)
        d->tables->waitForIndexes();
}

long Connection::State() const
{
    return d->db ? 1 : 0;
}

void Connection::Close()
{
    d->db.reset();
    d->meter.reset();
    d->tables.reset();
}

// The caller does not own the pointer, which is null while the connection is closed. To use the
// engine beyond Close(), take sharedHandle() instead.
sqlite3 *Connection::sqlHandle() const
{
    return d->db.get();
}

std::shared_ptr<sqlite3> Connection::sharedHandle() const
{
    return d->db;
}

std::shared_ptr<QueryMeter> Connection::sharedMeter() const
{
    return d->meter;
}

std::shared_ptr<SqlTables::Registered> Connection::sharedTables() const
{
    return d->tables;
}

} // namespace orv
