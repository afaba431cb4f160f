#include "SqlTables.h"

#include "jet/ComError.h"
#include "jet/JetCollation.h"
#include "parallel/Parallel.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orv::SqlTables {

namespace {

constexpr char kModuleName[] = "orv_jet";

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

// A numeric column's non-null rows ordered by value (ties in row order),
// searched through the column's own values. NaN is left out: it equals
// nothing. A column whose rows are all non-null and already in order (the
// usual key column) needs no list at all: position i is row i.
template <typename K> struct NumericIndex {
    bool identity = false;
    std::vector<std::uint32_t> rows; // empty when `identity`
    std::size_t size() const { return identity ? count : rows.size(); }
    std::size_t count = 0;
};

template <typename K, typename Get> NumericIndex<K> buildNumericIndex(const ColumnData &c, Get get)
{
    auto usable = [&](std::size_t r) {
        if (c.isNull(r))
            return false;
        if constexpr (std::is_floating_point_v<K>)
            return !std::isnan(get(r));
        return true;
    };
    NumericIndex<K> index;
    bool inOrder = true;
    for (std::size_t r = 0; r < c.size() && inOrder; ++r)
        inOrder = usable(r) && (r == 0 || !(get(r) < get(r - 1)));
    if (inOrder) {
        index.identity = true;
        index.count = c.size();
        return index;
    }
    for (std::size_t r = 0; r < c.size(); ++r)
        if (usable(r))
            index.rows.push_back(static_cast<std::uint32_t>(r));
    index.rows.shrink_to_fit();
    std::stable_sort(index.rows.begin(), index.rows.end(),
        [&](std::uint32_t a, std::uint32_t b) { return get(a) < get(b); });
    return index;
}

// The indexes of one column, each built on first use. A text column has
// its rows in the engine's order (Null first), which serves both ORDER BY
// and equality; a numeric column has a NumericIndex.
class ColumnIndexes {
public:
    // `stored`: the column's rows in the engine's order as the file's own
    // index gave them (TableData::storedOrder()), or null.
    explicit ColumnIndexes(const ColumnData &column, const std::vector<std::uint32_t> *stored)
        : column_(column)
        , stored_(stored)
    {
    }

    // The text column's rows in the engine's order; `nulls` of them first.
    // Sorted here unless the reader took them from the file's index.
    const std::vector<std::uint32_t> &ordered(std::size_t &nulls)
    {
        std::lock_guard lock(mutex_);
        if (!orderedBuilt_) {
            if (!stored_)
                ordered_ = JetCollation::general().sortedOrder(column_);
            const std::vector<std::uint32_t> &rows = stored_ ? *stored_ : ordered_;
            nulls_
                = static_cast<std::size_t>(std::partition_point(rows.begin(), rows.end(),
                                               [&](std::uint32_t r) { return column_.isNull(r); })
                    - rows.begin());
            orderedBuilt_ = true;
        }
        nulls = nulls_;
        return stored_ ? *stored_ : ordered_;
    }

    const NumericIndex<std::int64_t> &integers()
    {
        std::lock_guard lock(mutex_);
        if (!numericBuilt_) {
            integers_ = buildNumericIndex<std::int64_t>(
                column_, [&](std::size_t r) { return column_.integer(r); });
            numericBuilt_ = true;
        }
        return integers_;
    }

    const NumericIndex<double> &reals()
    {
        std::lock_guard lock(mutex_);
        if (!numericBuilt_) {
            reals_ = buildNumericIndex<double>(
                column_, [&](std::size_t r) { return column_.real(r); });
            numericBuilt_ = true;
        }
        return reals_;
    }

private:
    const ColumnData &column_;
    const std::vector<std::uint32_t> *stored_;
    std::mutex mutex_;
    bool orderedBuilt_ = false;
    bool numericBuilt_ = false;
    std::vector<std::uint32_t> ordered_;
    std::size_t nulls_ = 0;
    NumericIndex<std::int64_t> integers_;
    NumericIndex<double> reals_;
};

// One table as the module sees it: the rows and their lazily built indexes.
struct SharedTable {
    explicit SharedTable(std::shared_ptr<const TableData> d)
        : data(std::move(d))
    {
        indexes.reserve(data->columns().size());
        for (std::size_t i = 0; i < data->columns().size(); ++i)
            indexes.push_back(
                std::make_unique<ColumnIndexes>(data->columns()[i], data->storedOrder(i)));
    }
    std::shared_ptr<const TableData> data;
    std::vector<std::unique_ptr<ColumnIndexes>> indexes;
};

// The module's client data: every table of one database, by name, shared
// between SQLite (until the database is closed) and the connection.
struct Registry : Registered {
    std::vector<std::unique_ptr<SharedTable>> tables;
    std::shared_ptr<QueryMeter> meter;
    // Builds the numeric columns' indexes beside the program; declared last,
    // so that it is waited for before the tables go.
    parallel::BackgroundTask builder;

    void buildIndexes() override
    {
        if (builder.started())
            return;
        builder.start([this] {
            for (const auto &t : tables) {
                const auto &columns = t->data->columns();
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    if (columns[i].type() == ColumnData::Type::Integer)
                        t->indexes[i]->integers();
                    else if (columns[i].type() == ColumnData::Type::Real)
                        t->indexes[i]->reals();
                }
            }
        });
    }

    void waitForIndexes() override { builder.wait(); }

    SharedTable *find(std::string_view name) const
    {
        for (const auto &t : tables)
            if (t->data->name() == name)
                return t.get();
        return nullptr;
    }
};

struct Vtab : sqlite3_vtab {
    SharedTable *table = nullptr;
    QueryMeter *meter = nullptr;
};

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
    std::vector<Field> fields; // per column, kBlock of them

    std::size_t row() const { return rows ? rows[pos] : pos; }

    void start(const std::uint32_t *r, std::size_t from, std::size_t to)
    {
        rows = r;
        pos = first = from;
        end = to;
        loadedBlock.assign(table->data->columns().size(), std::size_t(-1));
    }

    // The field of column `i` in the current row, reading its block first.
    const Field &field(std::size_t i)
    {
        const std::size_t block = (pos - first) / kBlock;
        Field *out = &fields[i * kBlock];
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

void setError(sqlite3_vtab *vtab, const char *message)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message);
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

int disconnect(sqlite3_vtab *vtab)
{
    delete static_cast<Vtab *>(vtab);
    return SQLITE_OK;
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
    try {
        cursor->fields.resize(cursor->table->data->columns().size() * Cursor::kBlock);
    } catch (const std::bad_alloc &) {
        delete cursor;
        return SQLITE_NOMEM;
    }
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

thread_local const Cursor *tLastCursor = nullptr;

int column(sqlite3_vtab_cursor *base, sqlite3_context *ctx, int i)
{
    auto *cur = static_cast<Cursor *>(base);
    tLastCursor = cur;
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

const sqlite3_module &module()
{
    static const sqlite3_module m = [] {
        sqlite3_module s;
        std::memset(&s, 0, sizeof s);
        s.iVersion = 1;
        s.xCreate = connect;
        s.xConnect = connect;
        s.xBestIndex = bestIndex;
        s.xDisconnect = disconnect;
        s.xDestroy = disconnect;
        s.xOpen = open;
        s.xClose = close;
        s.xFilter = filter;
        s.xNext = next;
        s.xEof = eof;
        s.xColumn = column;
        s.xRowid = rowid;
        return s;
    }();
    return m;
}

// The collation's state: the meter it charges, and the sort keys of the
// texts compared in the current query.
class Collator {
public:
    explicit Collator(std::shared_ptr<QueryMeter> meter)
        : meter_(std::move(meter))
    {
    }

    int compare(std::string_view a, std::string_view b)
    {
        QueryMeter &meter = *meter_;
        // Equal bytes are equal texts: no key needed (a sorter of one
        // repeated name compares nothing else).
        if (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0) {
            meter.chargeWork(1 + a.size() / 64);
            return 0;
        }
        if (!meter.chargeWork(4 + (a.size() + b.size()) / 32))
            return byteOrder(a, b); // the query is being stopped
        if (generation_ != meter.generation() || bytes_ > kKeyCacheBytes) {
            keys_.clear();
            bytes_ = 0;
            generation_ = meter.generation();
        }
        const std::string &ka = keyOf(a);
        const std::string &kb = keyOf(b);
        const int n = std::memcmp(ka.data(), kb.data(), std::min(ka.size(), kb.size()));
        if (n != 0)
            return n < 0 ? -1 : 1;
        return ka.size() < kb.size() ? -1 : ka.size() > kb.size() ? 1 : 0;
    }

    static int byteOrder(std::string_view a, std::string_view b)
    {
        const int n = a.compare(b);
        return n < 0 ? -1 : n > 0 ? 1 : 0;
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const
        {
            return std::hash<std::string_view>()(s);
        }
    };

    const std::string &keyOf(std::string_view text)
    {
        if (auto it = keys_.find(text); it != keys_.end())
            return it->second;
        std::string key;
        JetCollation::general().appendSortKey(text, key);
        meter_->chargeWork(16 + text.size());
        bytes_ += text.size() + key.size() + 64;
        return keys_.emplace(std::string(text), std::move(key)).first->second;
    }

    std::shared_ptr<QueryMeter> meter_;
    std::uint64_t generation_ = 0;
    std::size_t bytes_ = 0;
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> keys_;
};

int compareJet(void *collator, int na, const void *a, int nb, const void *b)
{
    const std::string_view x(static_cast<const char *>(a), static_cast<std::size_t>(na));
    const std::string_view y(static_cast<const char *>(b), static_cast<std::size_t>(nb));
    try {
        return static_cast<Collator *>(collator)->compare(x, y);
    } catch (...) {
        // A comparison cannot fail in SQLite; fall back to the byte order.
        return Collator::byteOrder(x, y);
    }
}

void check(sqlite3 *db, int rc, const char *what)
{
    if (rc != SQLITE_OK)
        throw ComError(hr::kUnspecifiedError, std::string(what) + ": " + sqlite3_errmsg(db));
}

} // namespace

const void *lastCursor()
{
    return tLastCursor;
}

void forgetLastCursor()
{
    tLastCursor = nullptr;
}

Walk remainingRows(const void *cursor)
{
    const auto *cur = static_cast<const Cursor *>(cursor);
    return Walk{cur->table->data.get(), cur->rows, cur->pos, cur->end};
}

void registerCollation(sqlite3 *db, std::shared_ptr<QueryMeter> meter)
{
    auto collator = std::make_unique<Collator>(std::move(meter));
    const int rc = sqlite3_create_collation_v2(db, kCollationName, SQLITE_UTF8, collator.get(),
        compareJet, [](void *p) { delete static_cast<Collator *>(p); });
    if (rc == SQLITE_OK)
        static_cast<void>(collator.release()); // SQLite's now
    check(db, rc, "cannot register the JET collation");
}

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
        registry->tables.push_back(std::make_unique<SharedTable>(std::move(t)));
    }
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
    return registry;
}

} // namespace orv::SqlTables
