/*
 * Turns a table's definition page into a TableLayout that row decoding can follow. The constructor
 * checks the raw page, lets libmdb parse it, checks the parsed result and then copies what is
 * needed into the layout. readDefinition() keeps only that copy and frees libmdb's table at once,
 * while a LibmdbTable that stays alive also keeps the table for calls into libmdb. sameLayout()
 * compares two such readings. Damage found on the way is thrown through damaged().
 */
#include "TableDefinition.h"

#include "JetBytes.h"

#include <cstdio>
#include <cstring>

namespace orv::jet {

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
    // Decimals (MDB_NUMERIC) and memos land here with plain text, as does any type code not listed
    // above.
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
    // These counts come straight from the page buffer that mdb_read_pg() has just filled, at
    // offsets that depend on the file's Jet version.
    const unsigned numCols = le16(mdb->pg_buf + fmt->tab_num_cols_offset);
    const std::uint32_t numRealIdxs = le32(mdb->pg_buf + fmt->tab_num_ridxs_offset);
    if (numCols > MDB_MAX_COLS || numRealIdxs > MDB_MAX_COLS)
        damaged("the definition of table " + name + " is not valid");

    // libmdb's table keeps a pointer to this entry, so the entry is a member that lives as long as
    // the table. A name too long for object_name is cut there; layout_.name keeps it whole.
    std::memset(&entry_, 0, sizeof entry_);
    entry_.mdb = mdb;
    entry_.object_type = MDB_TABLE;
    entry_.table_pg = page;
    std::snprintf(entry_.object_name, sizeof entry_.object_name, "%s", name.c_str());
    table_ = mdb_read_table(&entry_);
    if (!table_)
        damaged("the definition of table " + name + " cannot be read");
    // A constructor that throws never gets its destructor run, so the table must be freed in the
    // handler below.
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
        // The map is copied because the layout returned by readDefinition() outlives the libmdb
        // table.
        layout_.map.assign(table_->usage_map, table_->usage_map + table_->map_sz);
        for (unsigned i = 0; i < table_->num_cols; ++i) {
            const auto *c = static_cast<const MdbColumn *>(g_ptr_array_index(table_->columns, i));
            ColumnLayout col;
            col.name = c->name;
            col.mdbType = c->col_type;
            col.type = columnType(c->col_type);
            // libmdb holds these as signed numbers. A negative one must be refused before the
            // casts below, where -1 would become 4294967295 and pass as a huge offset.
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
    return LibmdbTable(mdb, g, name, page).layout();
}

bool sameLayout(const TableLayout &a, const TableLayout &b)
{
    // The row count, page map and table name are left out, since they do not affect where a value
    // lies in a row. The column's type is left out as well, because it follows from mdbType.
    // Column order counts: the same columns in another order are not alike.
    if (a.columns.size() != b.columns.size() || a.variableColumns != b.variableColumns)
        return false;
    for (std::size_t i = 0; i < a.columns.size(); ++i) {
        const ColumnLayout &x = a.columns[i];
        const ColumnLayout &y = b.columns[i];
        if (x.name != y.name || x.mdbType != y.mdbType || x.number != y.number || x.fixed != y.fixed
            || x.fixedOffset != y.fixedOffset || x.varNumber != y.varNumber || x.size != y.size
            || x.scale != y.scale || x.precision != y.precision)
            return false;
    }
    return true;
}

} // namespace orv::jet
