#include "TableCursor.h"

#include "SqlTables.h"
#include "jet/JetCollation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace orv::SqlTables {

namespace {

// The work charged for each value handed to SQLite, in instructions.
constexpr std::uint64_t kWorkPerValue = 16;

// How a cursor walks its table; the low two bits of idxNum. The column that
// the plan uses is kept above them, plus one (0 stands for the rowid).
enum Plan : int { kAllRows = 0, kOrdered = 1, kLookup = 2 };

int encodePlan(Plan plan, int column)
{
    return ((column + 1) << 2) | plan;
}
Plan planOf(int idxNum)
{
    return static_cast<Plan>(idxNum & 3);
}
int columnOf(int idxNum)
{
    return (idxNum >> 2) - 1;
}

// Asks the processor to start loading `p`; a hint only.
inline void prefetch(const void *p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// One field as the cursor hands it to SQLite.
struct Field {
    bool null = true;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view text;
};

// Rows to visit: rows[pos..end) when `rows` is set, else the row numbers
// pos..end themselves.
//
// Rows taken through an index lie all over memory. So that their loads
// overlap instead of waiting one after the other, a column is read for a
// block of rows at once, when SQLite first asks for it in that block; only
// the columns that a query uses are read.
struct Cursor : sqlite3_vtab_cursor {
    static constexpr std::size_t kBlock = 64;

    SharedTable *table = nullptr;
    const std::uint32_t *rows = nullptr;
    std::size_t pos = 0;
    std::size_t end = 0;
    std::size_t first = 0; // pos at xFilter; blocks count from here
    std::vector<std::size_t> loadedBlock; // per column: the block in `fields`, or npos
    // Per column, `stride` of them: a block, or fewer when the rows to
    // visit are fewer (a lookup of one key needs room for its few rows,
    // not for 64 of each column). Grown at start, never shrunk.
    std::vector<Field> fields;
    std::size_t stride = 0;

    std::size_t row() const { return rows ? rows[pos] : pos; }

    void start(const std::uint32_t *r, std::size_t from, std::size_t to)
    {
        rows = r;
        pos = first = from;
        end = to;
        const std::size_t columns = table->data->columns().size();
        loadedBlock.assign(columns, std::size_t(-1));
        stride = std::min(kBlock, to - from);
        if (r && fields.size() < columns * stride)
            fields.resize(columns * stride);
    }

    // The field of column `i` in the current row, reading its block first.
    const Field &field(std::size_t i)
    {
        const std::size_t block = (pos - first) / kBlock;
        Field *out = &fields[i * stride];
        if (loadedBlock[i] != block) {
            const ColumnData &c = table->data->columns()[i];
            const std::size_t from = first + block * kBlock;
            const std::size_t to = std::min(end, from + kBlock);
            for (std::size_t k = from; k < to; ++k) {
                const std::size_t r = rows[k];
                Field &f = out[k - from];
                f.null = c.isNull(r);
                switch (c.type()) {
                case ColumnData::Type::Integer:
                    f.integer = c.integer(r);
                    break;
                case ColumnData::Type::Real:
                    f.real = c.real(r);
                    break;
                case ColumnData::Type::Text:
                    f.text = c.text(r);
                    prefetch(f.text.data()); // the caller reads the bytes soon after
                    break;
                }
            }
            loadedBlock[i] = block;
        }
        return out[(pos - first) % kBlock];
    }
};

void setError(sqlite3_vtab *vtab, const char *message)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message);
}

bool isJetOrBinary(const char *collation)
{
    return !collation || sqlite3_stricmp(collation, kCollationName) == 0
        || sqlite3_stricmp(collation, "BINARY") == 0;
}

// Chooses how to answer a query part. An equality constraint on a column
// (text columns only under JET or BINARY, whose matches the JET order can
// find) is served by that column's index; a lone ascending ORDER BY on a
// text column is served by walking it in order. SQLite still checks every
// constraint on the rows returned (omit stays 0), so an index may return
// more rows than match, never fewer.
int choosePlan(sqlite3_vtab *base, sqlite3_index_info *info)
{
    const TableData &t = *static_cast<Vtab *>(base)->table->data;
    const auto &columns = t.columns();
    const double rows = static_cast<double>(t.rowCount());

    int chosen = -1;
    for (int i = 0; i < info->nConstraint && chosen < 0; ++i) {
        const auto &c = info->aConstraint[i];
        if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        if (c.iColumn >= static_cast<int>(columns.size()))
            continue;
        if (c.iColumn >= 0 && columns[c.iColumn].type() == ColumnData::Type::Text
            && !isJetOrBinary(sqlite3_vtab_collation(info, i)))
            continue;
        chosen = i;
    }

    const auto &order = info->aOrderBy;
    const bool orderedByText = info->nOrderBy == 1 && !order[0].desc && order[0].iColumn >= 0
        && order[0].iColumn < static_cast<int>(columns.size())
        && columns[order[0].iColumn].type() == ColumnData::Type::Text;

    std::string description;
    if (chosen >= 0) {
        const int column = info->aConstraint[chosen].iColumn;
        info->aConstraintUsage[chosen].argvIndex = 1;
        info->aConstraintUsage[chosen].omit = 0;
        info->idxNum = encodePlan(kLookup, column);
        info->estimatedCost = 1.0 + std::log2(rows + 1.0) / 16.0;
        info->estimatedRows = 1;
        if (column < 0)
            info->idxFlags |= SQLITE_INDEX_SCAN_UNIQUE;
        // The matches of a text value come in the engine's order.
        if (orderedByText && order[0].iColumn == column)
            info->orderByConsumed = 1;
        description = "lookup ";
        description += column < 0 ? std::string("rowid") : columns[column].name();
    } else if (orderedByText) {
        info->idxNum = encodePlan(kOrdered, order[0].iColumn);
        info->orderByConsumed = 1;
        info->estimatedCost = 10.0 + rows;
        info->estimatedRows = std::max<sqlite3_int64>(1, static_cast<sqlite3_int64>(rows));
        description = "ordered " + columns[order[0].iColumn].name();
    } else {
        info->idxNum = encodePlan(kAllRows, -1);
        info->estimatedCost = 10.0 + rows;
        info->estimatedRows = std::max<sqlite3_int64>(1, static_cast<sqlite3_int64>(rows));
        description = "all rows";
    }
    // Shown by EXPLAIN QUERY PLAN, which calls every virtual table a SCAN.
    info->idxStr = sqlite3_mprintf("%s", description.c_str());
    info->needToFreeIdxStr = 1;
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab *base, sqlite3_index_info *info)
{
    try {
        return choosePlan(base, info);
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    }
}

int open(sqlite3_vtab *base, sqlite3_vtab_cursor **out)
{
    auto *cursor = new (std::nothrow) Cursor();
    if (!cursor)
        return SQLITE_NOMEM;
    cursor->table = static_cast<Vtab *>(base)->table;
    *out = cursor;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor *cursor)
{
    delete static_cast<Cursor *>(cursor);
    return SQLITE_OK;
}

template <typename K, typename Get>
void selectRange(Cursor *cur, const NumericIndex<K> &index, K key, Get get)
{
    auto at = [&](std::size_t i) {
        return get(index.identity ? i : static_cast<std::size_t>(index.rows[i]));
    };
    std::size_t lo = 0, n = index.size();
    while (n > 0) { // first position whose value is not below key
        const std::size_t half = n / 2;
        if (at(lo + half) < key) {
            lo += half + 1;
            n -= half + 1;
        } else {
            n = half;
        }
    }
    std::size_t hi = lo;
    while (hi < index.size() && !(key < at(hi)))
        ++hi;
    cur->start(index.identity ? nullptr : index.rows.data(), lo, hi);
}

// Sets the cursor to the rows of `column` that may equal `value`. Values of
// a type the index cannot search (a number for a text column, a text for a
// number column) fall back to every row, for SQLite to compare.
void selectEqual(Cursor *cur, int column, sqlite3_value *value)
{
    const TableData &t = *cur->table->data;
    const std::size_t all = t.rowCount();
    const int type = sqlite3_value_type(value);
    cur->start(nullptr, 0, 0);
    if (type == SQLITE_NULL)
        return;

    if (column < 0) {
        const sqlite3_int64 r = sqlite3_value_int64(value);
        if ((type == SQLITE_INTEGER || (type == SQLITE_FLOAT && sqlite3_value_double(value) == r))
            && r >= 0 && static_cast<std::uint64_t>(r) < all)
            cur->start(nullptr, static_cast<std::size_t>(r), static_cast<std::size_t>(r) + 1);
        else if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            cur->start(nullptr, 0, all);
        return;
    }

    ColumnIndexes &indexes = *cur->table->indexes[static_cast<std::size_t>(column)];
    const ColumnData &c = t.columns()[static_cast<std::size_t>(column)];
    const auto integerOf = [&](std::size_t r) { return c.integer(r); };
    const auto realOf = [&](std::size_t r) { return c.real(r); };
    switch (c.type()) {
    case ColumnData::Type::Integer:
        if (type == SQLITE_INTEGER) {
            selectRange(cur, indexes.integers(),
                static_cast<std::int64_t>(sqlite3_value_int64(value)), integerOf);
        } else if (type == SQLITE_FLOAT) {
            const double d = sqlite3_value_double(value);
            // Only a whole number inside the 64-bit range can equal an integer.
            if (d == std::floor(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
                selectRange(cur, indexes.integers(), static_cast<std::int64_t>(d), integerOf);
        } else {
            cur->start(nullptr, 0, all);
        }
        return;
    case ColumnData::Type::Real:
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            selectRange(cur, indexes.reals(), sqlite3_value_double(value), realOf);
        else
            cur->start(nullptr, 0, all);
        return;
    case ColumnData::Type::Text: {
        if (type != SQLITE_TEXT) {
            cur->start(nullptr, 0, all);
            return;
        }
        const std::string_view key(reinterpret_cast<const char *>(sqlite3_value_text(value)),
            static_cast<std::size_t>(sqlite3_value_bytes(value)));
        std::size_t nulls = 0;
        const std::vector<std::uint32_t> &ordered = indexes.ordered(nulls);
        const JetCollation &jet = JetCollation::general();
        const auto first = ordered.begin() + static_cast<std::ptrdiff_t>(nulls);
        const auto lo = std::partition_point(
            first, ordered.end(), [&](std::uint32_t r) { return jet.compare(c.text(r), key) < 0; });
        const auto hi = std::partition_point(
            lo, ordered.end(), [&](std::uint32_t r) { return jet.compare(c.text(r), key) <= 0; });
        cur->start(ordered.data(), static_cast<std::size_t>(lo - ordered.begin()),
            static_cast<std::size_t>(hi - ordered.begin()));
        return;
    }
    }
}

int filter(sqlite3_vtab_cursor *base, int idxNum, const char *, int argc, sqlite3_value **argv)
{
    auto *cur = static_cast<Cursor *>(base);
    const TableData &t = *cur->table->data;
    const int column = columnOf(idxNum);
    try {
        switch (planOf(idxNum)) {
        case kLookup:
            if (argc < 1)
                return SQLITE_ERROR;
            selectEqual(cur, column, argv[0]);
            break;
        case kOrdered: {
            std::size_t nulls = 0;
            const auto &ordered
                = cur->table->indexes[static_cast<std::size_t>(column)]->ordered(nulls);
            cur->start(ordered.data(), 0, ordered.size());
            break;
        }
        default:
            cur->start(nullptr, 0, t.rowCount());
            break;
        }
    } catch (const std::bad_alloc &) {
        return SQLITE_NOMEM;
    } catch (const std::exception &e) {
        setError(base->pVtab, e.what());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor *base)
{
    ++static_cast<Cursor *>(base)->pos;
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor *base)
{
    const auto *cur = static_cast<Cursor *>(base);
    return cur->pos >= cur->end;
}

int column(sqlite3_vtab_cursor *base, sqlite3_context *ctx, int i)
{
    auto *cur = static_cast<Cursor *>(base);
    QueryMeter &meter = *static_cast<Vtab *>(cur->pVtab)->meter;
    // A value handed out costs about as much as the row SQLite then builds
    // and copies of it.
    meter.chargeValue();
    meter.chargeWork(kWorkPerValue);
    const auto &columns = cur->table->data->columns();
    if (i < 0 || i >= static_cast<int>(columns.size())) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    const ColumnData &c = columns[static_cast<std::size_t>(i)];
    Field direct;
    const Field *f = &direct;
    if (cur->rows) {
        f = &cur->field(static_cast<std::size_t>(i));
    } else {
        // Rows in storage order: read in place.
        const std::size_t r = cur->pos;
        direct.null = c.isNull(r);
        if (!direct.null) {
            if (c.type() == ColumnData::Type::Integer)
                direct.integer = c.integer(r);
            else if (c.type() == ColumnData::Type::Real)
                direct.real = c.real(r);
            else
                direct.text = c.text(r);
        }
    }
    if (f->null) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    switch (c.type()) {
    case ColumnData::Type::Integer:
        sqlite3_result_int64(ctx, f->integer);
        break;
    case ColumnData::Type::Real:
        sqlite3_result_double(ctx, f->real);
        break;
    case ColumnData::Type::Text:
        // SQLite may copy it (into a sorter): charged by its size.
        meter.chargeText(f->text.size());
        // The rows live as long as the database: no copy needed.
        sqlite3_result_text(ctx, f->text.data(), static_cast<int>(f->text.size()), SQLITE_STATIC);
        break;
    }
    return SQLITE_OK;
}

int rowid(sqlite3_vtab_cursor *base, sqlite_int64 *out)
{
    *out = static_cast<sqlite_int64>(static_cast<Cursor *>(base)->row());
    return SQLITE_OK;
}

} // namespace

void setCursorMethods(sqlite3_module &m)
{
    m.xBestIndex = bestIndex;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
}

} // namespace orv::SqlTables
