/*
 * Builds the list of a database's tables from its catalog, which is itself stored as a table. The
 * catalog's definition is read from a fixed page, then its data pages are found and its rows
 * decoded like those of any other table. Rows that describe tables become entries, and the
 * finished list is checked as a whole before it is returned. Damage found on the way throws, so a
 * caller gets no partial list.
 */
#include "JetCatalog.h"

#include "JetBytes.h"
#include "PageMap.h"
#include "ParallelRead.h"
#include "TableDefinition.h"

#include "text/IdentifierFold.h"

#include <algorithm>
#include <set>

namespace orv::jet {

namespace {

// The MSysObjects table definition page, and the catalog's system flags.
constexpr std::uint32_t kCatalogPage = 2;
constexpr std::int64_t kSystemFlags = 0x80000002;

} // namespace

bool sameTableName(std::string_view a, std::string_view b)
{
    return text::sameName(a, b);
}

std::vector<CatalogTable> readCatalog(MdbHandle *mdb, const OpenSource &source, ReadCost &cost)
{
    const TableLayout layout
        = readDefinition(mdb, source.source().geometry, "MSysObjects", kCatalogPage);
    std::vector<std::uint32_t> pages;
    {
        PageReader reader(source);
        PendingCost pending(cost);
        pages = dataPages(layout, reader, pending);
        pending.flush();
    }
    const TableData objects = readRows(source, layout, pages, 1, cost);

    const int id = objects.findColumn("Id");
    const int name = objects.findColumn("Name");
    const int type = objects.findColumn("Type");
    const int flags = objects.findColumn("Flags");
    using T = ColumnData::Type;
    // Tests the index before using it, so a column that was not found (a negative index) fails
    // here and the casts below get valid positions.
    auto is = [&](int c, T t) {
        return c >= 0 && objects.columns()[static_cast<std::size_t>(c)].type() == t;
    };
    if (!is(id, T::Integer) || !is(name, T::Text) || !is(type, T::Integer)
        || !is(flags, T::Integer))
        damaged("the catalog lacks its columns");
    const ColumnData &ids = objects.columns()[static_cast<std::size_t>(id)];
    const ColumnData &names = objects.columns()[static_cast<std::size_t>(name)];
    const ColumnData &types = objects.columns()[static_cast<std::size_t>(type)];
    const ColumnData &flagBits = objects.columns()[static_cast<std::size_t>(flags)];

    std::vector<CatalogTable> tables;
    for (std::size_t row = 0; row < objects.rowCount(); ++row) {
        // Null flags do not drop a row: it is kept below as a table that is not a system one.
        if (names.isNull(row) || ids.isNull(row) || types.isNull(row))
            continue;
        if ((types.integer(row) & 0x7F) != MDB_TABLE)
            continue;
        CatalogTable t;
        t.name = std::string(names.text(row));
        // Only the low 24 bits name the page: an Id of 0x01000005 gives page 5.
        t.definitionPage = static_cast<std::uint32_t>(ids.integer(row)) & 0x00FFFFFF;
        // Either bit is enough, so flags of 2 mark a system table. The 64-bit mask also matches
        // bit 31 in a negative, sign-extended value.
        t.system = !flagBits.isNull(row) && (flagBits.integer(row) & kSystemFlags) != 0;
        tables.push_back(std::move(t));
    }
    // An empty list fails here too.
    if (std::none_of(tables.begin(), tables.end(), [](const CatalogTable &t) {
            return t.definitionPage == kCatalogPage && t.name == "MSysObjects";
        }))
        damaged("the catalog does not list itself");
    // Two tables of one name (without regard to case), or two names for one
    // definition page, are damage: each would be read in full, and a few
    // pages of catalog could name one table thousands of times.
    std::set<std::string> foldedNames;
    std::set<std::uint32_t> definitionPages;
    for (const CatalogTable &t : tables)
        if (!foldedNames.insert(text::foldedName(t.name)).second
            || !definitionPages.insert(t.definitionPage).second)
            damaged("the catalog lists table " + t.name + " twice");
    return tables;
}

} // namespace orv::jet
