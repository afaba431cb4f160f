#include "SqlTables.h"

#include "TableCursor.h"
#include "TableIndexes.h"
#include "jet/ComError.h"
#include "jet/JetFile.h"
#include "parallel/Parallel.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::SqlTables {

namespace {

constexpr char kModuleName[] = "orv_jet";

// A table read when a statement first names it: null until then.
struct LaterTable {
    std::string name;
    std::shared_ptr<SharedTable> table;
};

// The module's client data: every table of one database, by name, shared
// between SQLite (until the database is closed) and the connection.
struct Registry : Registered {
    // The tables read at once; the index builder walks them, and they never
    // change once registered. Shared with the registries of other databases
    // opened on the same tables (registerSharedTables), which then share
    // their indexes too.
    std::vector<std::shared_ptr<SharedTable>> tables;
    // The tables read on use, and where from; touched only by the thread
    // that prepares statements, never by the builder.
    std::vector<std::unique_ptr<LaterTable>> later;
    std::shared_ptr<const JetFile> file;
    std::exception_ptr failure;
    bool declaring = false;
    std::shared_ptr<QueryMeter> meter;
    // Builds the numeric columns' indexes beside the program; declared last,
    // so that it is waited for before the tables go.
    parallel::BackgroundTask builder;

    void buildIndexes(const std::vector<std::pair<std::string, std::string>> &columns) override
    {
        if (builder.started())
            return;
        if (columns.empty()) {
            builder.start([this] {
                for (const auto &t : tables)
                    t->buildNumericIndexes();
            });
            return;
        }
        // Only the columns that lookups search: the others may never need one.
        std::vector<std::pair<SharedTable *, std::size_t>> wanted;
        for (const auto &[table, column] : columns) {
            SharedTable *t = findNoCase(table);
            const int c = t ? t->data->findColumn(column) : -1;
            if (c >= 0)
                wanted.emplace_back(t, static_cast<std::size_t>(c));
        }
        builder.start([wanted] {
            for (const auto &[t, c] : wanted)
                t->buildNumericIndex(c);
        });
    }

    void waitForIndexes() override { builder.wait(); }

    bool orderedRows(std::string_view table, std::string_view column, Walk &out) override
    {
        // Names as SQLite compares them: ASCII letters without regard to case.
        SharedTable *t = nullptr;
        const std::string name(table);
        for (const auto &candidate : tables)
            if (sqlite3_stricmp(candidate->data->name().c_str(), name.c_str()) == 0)
                t = candidate.get();
        for (const auto &candidate : later)
            if (!t && candidate->table
                && sqlite3_stricmp(candidate->name.c_str(), name.c_str()) == 0)
                t = candidate->table.get();
        const int c = t ? t->data->findColumn(column) : -1;
        if (c < 0
            || t->data->columns()[static_cast<std::size_t>(c)].type() != ColumnData::Type::Text)
            return false;
        std::size_t nulls = 0;
        const std::vector<std::uint32_t> &rows
            = t->indexes[static_cast<std::size_t>(c)]->ordered(nulls);
        out = Walk{t->data.get(), rows.data(), 0, rows.size()};
        return true;
    }

    bool declaringTable() const override { return declaring; }

    std::exception_ptr takeReadFailure() override { return std::exchange(failure, nullptr); }

    // A table read at once, by its name as SQLite compares names: ASCII
    // letters without regard to case.
    SharedTable *findNoCase(std::string_view name) const
    {
        SharedTable *t = nullptr;
        for (const auto &candidate : tables)
            if (sqlite3_stricmp(candidate->data->name().c_str(), std::string(name).c_str()) == 0)
                t = candidate.get();
        return t;
    }

    SharedTable *find(std::string_view name) const
    {
        for (const auto &t : tables)
            if (t->data->name() == name)
                return t.get();
        return nullptr;
    }
};

std::string quoteIdentifier(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
    return out;
}

std::string declaration(const TableData &t)
{
    std::string sql = "CREATE TABLE x(";
    bool first = true;
    for (const ColumnData &c : t.columns()) {
        if (!first)
            sql += ", ";
        first = false;
        sql += quoteIdentifier(c.name());
        switch (c.type()) {
        case ColumnData::Type::Integer:
            sql += " INTEGER";
            break;
        case ColumnData::Type::Real:
            sql += " REAL";
            break;
        case ColumnData::Type::Text:
            sql += " TEXT COLLATE ";
            sql += kCollationName;
            break;
        }
    }
    sql += ")";
    return sql;
}

// Declares `table` to SQLite and makes its Vtab.
int declare(sqlite3 *db, Registry *registry, SharedTable *table, sqlite3_vtab **out)
{
    int rc = SQLITE_OK;
    try {
        rc = sqlite3_declare_vtab(db, declaration(*table->data).c_str());
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    }
    if (rc != SQLITE_OK)
        return rc;
    auto *vtab = new (std::nothrow) Vtab();
    if (!vtab)
        return SQLITE_NOMEM;
    vtab->table = table;
    vtab->meter = registry->meter.get();
    *out = vtab;
    return SQLITE_OK;
}

// xCreate and xConnect: argv[2] is the name of the table being made.
int connect(
    sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out, char **err)
{
    Registry *registry = static_cast<std::shared_ptr<Registry> *>(aux)->get();
    SharedTable *table = argc > 2 ? registry->find(argv[2]) : nullptr;
    if (!table) {
        *err = sqlite3_mprintf("no rows were read for table %s", argc > 2 ? argv[2] : "?");
        return SQLITE_ERROR;
    }
    return declare(db, registry, table, out);
}

// The client data of the module of one table read on use.
struct LaterModule {
    std::shared_ptr<Registry> registry;
    LaterTable *table;
};

// xConnect of a table read on use, called while the first statement that
// names it is prepared (and again after a failure): reads the table, then
// declares it. Nothing is thrown through SQLite: a failure is kept for
// takeReadFailure() and fails the statement.
int connectLater(sqlite3 *db, void *aux, int, const char *const *, sqlite3_vtab **out, char **err)
{
    auto *m = static_cast<LaterModule *>(aux);
    Registry &registry = *m->registry;
    LaterTable &later = *m->table;
    if (!later.table) {
        try {
            auto data = std::make_shared<const TableData>(registry.file->readTable(later.name));
            if (data->columns().empty()) {
                *err = sqlite3_mprintf("no such table: %s", later.name.c_str());
                return SQLITE_ERROR;
            }
            auto table = std::make_shared<SharedTable>(std::move(data));
            registry.meter->addTable(*table->data);
            later.table = std::move(table);
        } catch (...) {
            registry.failure = std::current_exception();
            *err = sqlite3_mprintf("table %s cannot be read", later.name.c_str());
            return SQLITE_ERROR;
        }
    }
    // The declaration is parsed while the statement is prepared, under the
    // connection's authorizer, which lets it through (declaringTable()).
    registry.declaring = true;
    const int rc = declare(db, &registry, later.table.get(), out);
    registry.declaring = false;
    return rc;
}

int disconnect(sqlite3_vtab *vtab)
{
    delete static_cast<Vtab *>(vtab);
    return SQLITE_OK;
}

const sqlite3_module &module()
{
    static const sqlite3_module m = [] {
        sqlite3_module s;
        std::memset(&s, 0, sizeof s);
        s.iVersion = 1;
        s.xCreate = connect;
        s.xConnect = connect;
        s.xDisconnect = disconnect;
        s.xDestroy = disconnect;
        setCursorMethods(s);
        return s;
    }();
    return m;
}

// Without xCreate, each table read on use is eponymous: the module's name
// is the table's, and SQLite connects it when a statement names it.
const sqlite3_module &laterModule()
{
    static const sqlite3_module m = [] {
        sqlite3_module s = module();
        s.xCreate = nullptr;
        s.xConnect = connectLater;
        return s;
    }();
    return m;
}

void check(sqlite3 *db, int rc, const char *what)
{
    if (rc != SQLITE_OK)
        throw ComError(hr::kUnspecifiedError, std::string(what) + ": " + sqlite3_errmsg(db));
}

} // namespace

namespace {

// Makes the module of `registry` and one virtual table for each of its tables.
void createTables(sqlite3 *db, const std::shared_ptr<Registry> &registry)
{
    // Each call makes a module of its own, so tables can be added in steps.
    static std::atomic<int> serial{0};
    const std::string moduleName = kModuleName + std::to_string(++serial);
    auto *shared = new std::shared_ptr<Registry>(registry);
    // SQLite calls the destructor also when it refuses the module.
    check(db,
        sqlite3_create_module_v2(db, moduleName.c_str(), &module(), shared,
            [](void *p) { delete static_cast<std::shared_ptr<Registry> *>(p); }),
        "cannot register the table module");
    for (const auto &t : registry->tables) {
        const std::string sql
            = "CREATE VIRTUAL TABLE " + quoteIdentifier(t->data->name()) + " USING " + moduleName;
        check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr),
            ("cannot make table " + t->data->name()).c_str());
    }
}

} // namespace

std::shared_ptr<Registered> registerTables(sqlite3 *db,
    std::vector<std::shared_ptr<const TableData>> tables, std::shared_ptr<QueryMeter> meter)
{
    auto registry = std::make_shared<Registry>();
    registry->meter = std::move(meter);
    for (auto &t : tables) {
        if (!t || t->columns().empty())
            continue;
        if (sqlite3_strnicmp(t->name().c_str(), "sqlite_", 7) == 0)
            continue;
        registry->tables.push_back(std::make_shared<SharedTable>(std::move(t)));
    }
    createTables(db, registry);
    return registry;
}

std::shared_ptr<Registered> registerSharedTables(
    sqlite3 *db, const std::shared_ptr<Registered> &from, std::shared_ptr<QueryMeter> meter)
{
    const std::shared_ptr<Registry> source = std::dynamic_pointer_cast<Registry>(from);
    auto registry = std::make_shared<Registry>();
    registry->meter = std::move(meter);
    registry->tables = source->tables;
    std::vector<std::string> unread;
    for (const auto &later : source->later) {
        if (later->table)
            registry->tables.push_back(later->table);
        else
            unread.push_back(later->name);
    }
    createTables(db, registry);
    if (!unread.empty() && source->file)
        registerTablesReadOnUse(db, registry, source->file, unread);
    return registry;
}

void registerTablesReadOnUse(sqlite3 *db, const std::shared_ptr<Registered> &tables,
    std::shared_ptr<const JetFile> file, const std::vector<std::string> &names)
{
    const std::shared_ptr<Registry> shared = std::dynamic_pointer_cast<Registry>(tables);
    Registry &registry = *shared;
    registry.file = std::move(file);
    auto taken = [&](const std::string &name) {
        for (const auto &t : registry.tables)
            if (sqlite3_stricmp(t->data->name().c_str(), name.c_str()) == 0)
                return true;
        for (const auto &t : registry.later)
            if (sqlite3_stricmp(t->name.c_str(), name.c_str()) == 0)
                return true;
        return false;
    };
    for (const std::string &name : names) {
        // Module names are the tables' own: a name SQLite keeps, or that of
        // the module of the tables read at once, would stand for another.
        if (sqlite3_strnicmp(name.c_str(), "sqlite_", 7) == 0
            || sqlite3_strnicmp(name.c_str(), kModuleName, sizeof kModuleName - 1) == 0
            || taken(name))
            continue;
        registry.later.push_back(std::make_unique<LaterTable>(LaterTable{name, nullptr}));
        auto *client = new LaterModule{shared, registry.later.back().get()};
        check(db,
            sqlite3_create_module_v2(db, name.c_str(), &laterModule(), client,
                [](void *p) { delete static_cast<LaterModule *>(p); }),
            ("cannot make table " + name).c_str());
    }
}

} // namespace orv::SqlTables
