/*
 * Turns a table's definition into a TableLayout with libmdb's help, checking counts before libmdb
 * parses the page and again on what it built. The LibmdbTable constructor does the work: it has
 * libmdb read the table and its columns, then copies each column's properties, with names from
 * jet4ColumnNames() unless the file is Jet 3. readDefinition() keeps just the layout, and
 * sameLayout() compares two of them. Page reads share the handle's one buffer, pg_buf, so their
 * order matters.
 */
#include "TableDefinition.h"

#include "JetBytes.h"
#include "JetText.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace orv::jet {

namespace {

// The column names of a Jet 4 definition (UCS-2, turned into UTF-8 here:
// libmdb's conversion drops characters beyond U+FFFF, so that two names
// can come out the same), by column number. The definition is read as
// libmdb reads it: its first page whole, then each page it continues on
// after that page's 8-byte header.
std::map<int, std::string> jet4ColumnNames(
    MdbHandle *mdb, const Geometry &g, std::uint32_t page, const std::string &table)
{
    std::vector<unsigned char> def;
    // Page number 0 ends the chain. `pages` bounds it by the file's page count, so a chain that
    // leads back to itself ends in an error instead of growing `def` forever.
    for (std::uint32_t n = page, pages = 0; n != 0; ++pages) {
        if (n >= g.pageCount || pages >= g.pageCount
            || mdb_read_pg(mdb, n) != static_cast<ssize_t>(g.pageSize)
            || mdb->pg_buf[0] != MDB_PAGE_TABLE)
            damaged("the definition of table " + table + " runs outside its pages");
        const auto *b = static_cast<const unsigned char *>(mdb->pg_buf);
        def.insert(def.end(), b + (def.empty() ? 0 : 8), b + g.pageSize);
        // The next page's number must be taken before the loop reads again, as `b` points into
        // pg_buf. With 4096-byte pages, a definition of two pages gives 4096 + 4088 = 8184 bytes.
        n = le32(b + 4);
    }
    const MdbFormatConstants *fmt = mdb->fmt;
    const unsigned numCols = le16(def.data() + fmt->tab_num_cols_offset);
    const std::uint32_t numRealIdxs = le32(def.data() + fmt->tab_num_ridxs_offset);
    const std::size_t entries = static_cast<std::size_t>(fmt->tab_cols_start_offset)
        + static_cast<std::size_t>(numRealIdxs) * fmt->tab_ridx_entry_size;
    // The names follow the index entries and the column entries. Each is a 2-byte length and that
    // many bytes, so a name is found only by walking over those before it.
    std::size_t at = entries + std::size_t{numCols} * fmt->tab_col_entry_size;
    std::map<int, std::string> names;
    std::string utf8;
    for (unsigned i = 0; i < numCols; ++i) {
        if (at + 2 > def.size())
            damaged("the column names of table " + table + " run past its definition");
        const std::size_t n = le16(def.data() + at);
        if (at + 2 + n > def.size())
            damaged("the column names of table " + table + " run past its definition");
        // A 2-byte UCS-2 unit takes at most 3 bytes in UTF-8, so a 20-byte name needs at most 30
        // of the 40 given here; the second resize cuts the string to what was written.
        utf8.resize(2 * n);
        utf8.resize(jetTextToUtf8(def.data() + at + 2, n, utf8.data()));
        // Name i belongs to column entry i, but is kept under the number stored in that entry,
        // which is what the caller looks up. The entries lie before the first name, so the checks
        // on `at` cover this read too.
        const int number = le16(
            def.data() + entries + std::size_t{i} * fmt->tab_col_entry_size + fmt->col_num_offset);
        names[number] = utf8;
        at += 2 + n;
    }
    return names;
}

} // namespace

ColumnData::Type columnType(int mdbType)
{
    switch (mdbType) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return ColumnData::Type::Integer;
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY:
    case MDB_DATETIME:
        return ColumnData::Type::Real;
    // Whatever is not listed above becomes a Text column, not just the text types.
    default:
        return ColumnData::Type::Text;
    }
}

LibmdbTable::LibmdbTable(
    MdbHandle *mdb, const Geometry &g, const std::string &name, std::uint32_t page)
{
    if (page == 0 || page >= g.pageCount)
        damaged("the definition page of table " + name + " is outside the file");
    // The definition page must be one, and its column and index counts must
    // fit in what libmdb sets aside for them, before libmdb reads it.
    if (mdb_read_pg(mdb, page) != static_cast<ssize_t>(g.pageSize)
        || mdb->pg_buf[0] != MDB_PAGE_TABLE)
        damaged("page " + std::to_string(page) + " does not define table " + name);
    const MdbFormatConstants *fmt = mdb->fmt;
    const unsigned numCols = le16(mdb->pg_buf + fmt->tab_num_cols_offset);
    const std::uint32_t numRealIdxs = le32(mdb->pg_buf + fmt->tab_num_ridxs_offset);
    if (numCols > MDB_MAX_COLS || numRealIdxs > MDB_MAX_COLS)
        damaged("the definition of table " + name + " is not valid");

    std::memset(&entry_, 0, sizeof entry_);
    entry_.mdb = mdb;
    entry_.object_type = MDB_TABLE;
    entry_.table_pg = page;
    // A name too long for the field is cut here; layout_.name keeps it whole. libmdb's table
    // points back to entry_, which must therefore live as long as table_.
    std::snprintf(entry_.object_name, sizeof entry_.object_name, "%s", name.c_str());
    table_ = mdb_read_table(&entry_);
    if (!table_)
        damaged("the definition of table " + name + " cannot be read");
    // The destructor does not run when a constructor throws, so from here on a failure has to free
    // table_ itself.
    try {
        if (table_->num_cols > MDB_MAX_COLS || table_->num_real_idxs > MDB_MAX_COLS
            || !table_->usage_map || table_->map_sz < 1)
            damaged("the definition of table " + name + " is not valid");
        if (!mdb_read_columns(table_) || table_->columns->len != table_->num_cols)
            damaged("the columns of table " + name + " cannot be read");
        layout_.name = name;
        layout_.definitionPage = page;
        layout_.rowCount = static_cast<std::uint32_t>(table_->num_rows);
        layout_.variableColumns = table_->num_var_cols;
        layout_.map.assign(table_->usage_map, table_->usage_map + table_->map_sz);
        std::map<int, std::string> names;
        // Comes after mdb_read_columns(), which parses from pg_buf, because this loads the
        // definition's pages into that buffer anew. For Jet 3 the map stays empty and libmdb's own
        // names are used.
        if (g.version != kJet3)
            names = jet4ColumnNames(mdb, g, page, name);
        for (unsigned i = 0; i < table_->num_cols; ++i) {
            const auto *c = static_cast<const MdbColumn *>(g_ptr_array_index(table_->columns, i));
            ColumnLayout col;
            const auto own = names.find(c->col_num);
            col.name = own != names.end() ? own->second : std::string(c->name);
            col.mdbType = c->col_type;
            col.type = columnType(c->col_type);
            // Checked before the casts below: as unsigned, -1 would turn into 4294967295 and pass
            // for a huge offset or size.
            if (c->col_num < 0 || c->fixed_offset < 0 || c->col_size < 0)
                damaged("the columns of table " + name + " are not valid");
            col.number = static_cast<unsigned>(c->col_num);
            col.fixed = c->is_fixed != 0;
            col.fixedOffset = static_cast<unsigned>(c->fixed_offset);
            col.varNumber = c->var_col_num;
            col.size = static_cast<unsigned>(c->col_size);
            col.scale = c->col_scale;
            col.precision = c->col_prec;
            layout_.columns.push_back(std::move(col));
        }
    } catch (...) {
        mdb_free_tabledef(table_);
        throw;
    }
}

LibmdbTable::~LibmdbTable()
{
    mdb_free_tabledef(table_);
}

TableLayout readDefinition(
    MdbHandle *mdb, const Geometry &g, const std::string &name, std::uint32_t page)
{
    // The temporary frees libmdb's table at the end of this statement; the layout can outlive it
    // because the constructor copied the names, numbers and usage map.
    return LibmdbTable(mdb, g, name, page).layout();
}

// Tells whether rows of both tables can be decoded alike. Columns are compared in order and names
// by exact case; the table's name, definition page, row count and usage map are left out, as they
// may differ between tables of one layout.
bool sameLayout(const TableLayout &a, const TableLayout &b)
{
    if (a.columns.size() != b.columns.size() || a.variableColumns != b.variableColumns)
        return false;
    for (std::size_t i = 0; i < a.columns.size(); ++i) {
        const ColumnLayout &x = a.columns[i];
        const ColumnLayout &y = b.columns[i];
        // `type` needs no comparison, since columnType() derives it from mdbType.
        if (x.name != y.name || x.mdbType != y.mdbType || x.number != y.number || x.fixed != y.fixed
            || x.fixedOffset != y.fixedOffset || x.varNumber != y.varNumber || x.size != y.size
            || x.scale != y.scale || x.precision != y.precision)
            return false;
    }
    return true;
}

} // namespace orv::jet
