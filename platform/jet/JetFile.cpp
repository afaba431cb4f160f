// Read-only access to Jet 3/4 files. The work is split by job:
//   JetHeader      the header page, the password, the lock check;
//   JetSource      the file or buffer, pages read by pread() (and the libmdb
//                  handle for what libmdb still reads);
//   JetCatalog     the tables that MSysObjects lists;
//   TableDefinition a table's columns and usage map (through libmdb);
//   PageMap        the data pages that a usage map names;
//   TableRows      rows and fields taken apart, Jet 4 text (JetText);
//   ParallelRead   a whole table read on several threads into its columns,
//                  each run of pages decoded once into storage of its own
//                  (RunColumns) and then copied into place;
//   IndexPages     the table's own indexes on text columns, their leaf rows;
//   IndexOrder     an index's order of a column, checked against its rows.
// This file opens a file, keeps what the catalog and the definitions say,
// and charges every read to the file's budget.
#include "JetFile.h"

#include "ComError.h"
#include "JetBytes.h"
#include "JetCatalog.h"
#include "JetHeader.h"
#include "JetSource.h"
#include "PageMap.h"
#include "ParallelRead.h"
#include "ReadCost.h"
#include "SystemFile.h"
#include "TableDefinition.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace orv {

using namespace jet;

struct JetFile::Impl {
    struct Table {
        CatalogTable entry;
        TableLayout layout; // user tables only
        std::vector<std::uint32_t> pages; // its data pages, from its map
    };

    Source source;
    std::vector<Table> tables; // the catalog's tables, user and system

    // What reading the tables may cost in all (kBudgetBase, kBudgetPerByte),
    // what the reads kept and under way have cost, and the cost of the last
    // read of each table: a table read again replaces its earlier cost.
    std::uint64_t budget = 0;
    mutable std::atomic<std::uint64_t> spent{0};
    mutable std::mutex keptMutex;
    mutable std::map<const Table *, std::uint64_t> kept;
    void keep(const Table *table, std::uint64_t cost) const;

    // Reads the catalog, and the definition and page map of every user
    // table, so that a file cut short or damaged there is refused at once.
    // What this costs is charged to a budget of its own, as large as the
    // reads' budget: maps that name the file's pages many times over are
    // refused here.
    void readCatalog();
    const Table *find(std::string_view name) const;
    TableData read(const Table &table, unsigned maxThreads) const;
};

void JetFile::Impl::readCatalog()
{
    budget = kBudgetBase
        + kBudgetPerByte * source.geometry.pageCount * std::uint64_t{source.geometry.pageSize};
    std::atomic<std::uint64_t> openSpent{0};
    ReadCost cost(openSpent, budget);
    const Handle handle(source);
    const OpenSource open(source);
    for (CatalogTable &t : jet::readCatalog(handle.get(), open, cost)) {
        Table table;
        table.entry = std::move(t);
        tables.push_back(std::move(table));
    }
    PageReader reader(open);
    PendingCost pending(cost);
    for (Table &t : tables) {
        if (t.entry.system)
            continue;
        t.layout
            = readDefinition(handle.get(), source.geometry, t.entry.name, t.entry.definitionPage);
        t.pages = dataPages(t.layout, reader, pending);
    }
    pending.flush();
}

void JetFile::Impl::keep(const Table *table, std::uint64_t cost) const
{
    std::lock_guard<std::mutex> lock(keptMutex);
    std::uint64_t &k = kept[table];
    spent -= k;
    k = cost;
    if (!cost)
        kept.erase(table);
}

const JetFile::Impl::Table *JetFile::Impl::find(std::string_view name) const
{
    for (const Table &t : tables)
        if (!t.entry.system && sameTableName(t.entry.name, name))
            return &t;
    return nullptr;
}

TableData JetFile::Impl::read(const Table &t, unsigned maxThreads) const
{
    ReadCost cost(spent, budget);
    try {
        const OpenSource open(source);
        TableData result = readRows(open, t.layout, t.pages, maxThreads, cost);
        keep(&t, cost.total());
        return result;
    } catch (...) {
        spent -= cost.total();
        throw;
    }
}

JetFile::JetFile(std::unique_ptr<Impl> impl)
    : d(std::move(impl))
{
}

JetFile::~JetFile() = default;

std::unique_ptr<JetFile> JetFile::open(const std::string &path, const std::string &password)
{
    auto impl = std::make_unique<Impl>();
    const systemfile::ReadOnlyFile file(path);
    if (!file.valid())
        fail(hr::kUnspecifiedError, "the database file cannot be opened: " + path);
    systemfile::Info st;
    if (!file.info(&st) || !st.regular)
        fail(hr::kUnspecifiedError, "not a database file: " + path);
    checkNotLocked(file);

    unsigned char page[4096];
    const std::size_t want
        = static_cast<std::size_t>(std::min<std::int64_t>(st.size, std::int64_t(sizeof page)));
    if (!file.readAt(page, want, 0)) {
        wipe(page, sizeof page);
        fail(hr::kUnspecifiedError, "the database file cannot be read: " + path);
    }
    bool matches = false;
    try {
        impl->source.geometry
            = checkHeader(page, static_cast<std::size_t>(st.size), password, &matches);
    } catch (...) {
        wipe(page, sizeof page);
        throw;
    }
    wipe(page, sizeof page);

    impl->source.path = path;
    impl->source.identity = st.identity;
    impl->readCatalog();
    checkPassword(matches);
    return std::unique_ptr<JetFile>(new JetFile(std::move(impl)));
}

std::unique_ptr<JetFile> JetFile::openBuffer(std::string bytes, const std::string &password)
{
    auto impl = std::make_unique<Impl>();
    if (bytes.size() < 2048)
        fail(hr::kUnspecifiedError, "not a Jet database");
    bool matches = false;
    impl->source.geometry = checkHeader(
        reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), password, &matches);
    impl->source.bytes = std::move(bytes);
    impl->source.inMemory = true;
    impl->readCatalog();
    checkPassword(matches);
    return std::unique_ptr<JetFile>(new JetFile(std::move(impl)));
}

std::vector<std::string> JetFile::tableNames() const
{
    std::vector<std::string> names;
    for (const Impl::Table &t : d->tables)
        if (!t.entry.system)
            names.push_back(t.entry.name);
    return names;
}

TableData JetFile::readTable(std::string_view name) const
{
    return readTable(name, 0);
}

TableData JetFile::readTable(std::string_view name, unsigned maxThreads) const
{
    const Impl::Table *t = d->find(name);
    if (!t)
        fail(hr::kNoSuchTable, "no such table: " + std::string(name));
    return d->read(*t, maxThreads);
}

std::uint64_t JetFile::pagesRead()
{
    return jet::pagesRead();
}

} // namespace orv
