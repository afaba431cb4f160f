#include "Recordset.h"

#include "Connection.h"
#include "QueryMeter.h"
#include "SqlTables.h"
#include "jet/ComError.h"

#include "jet/TableData.h"

#include <sqlite3.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace orv {

namespace {

// A column name folded for a comparison without regard to case.
std::string folded(std::string_view name)
{
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))
        .foldCase()
        .toUTF8String(out);
    return out;
}

bool startsWith(const char *s, std::string_view prefix)
{
    return std::string_view(s).substr(0, prefix.size()) == prefix;
}

bool isBlankTail(sqlite3 *db, const char *tail)
{
    // Whatever follows the first statement must be blanks, semicolons or
    // comments: SQLite itself says whether it holds another statement.
    sqlite3_stmt *next = nullptr;
    const int rc = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
    const bool blank = rc == SQLITE_OK && next == nullptr;
    sqlite3_finalize(next);
    return blank;
}

struct Op {
    std::string name;
    sqlite3_int64 p1, p2, p3;
};

// The stored column behind each result column when `source` compiles to a
// plain walk of one table: open one cursor, filter it with no arguments,
// and for each of its rows read columns straight into the result row and
// return it; nothing else (no condition, limit, sort, join or computed
// value). Empty otherwise.
std::vector<int> plainWalkColumns(sqlite3 *db, const std::string &source, int resultColumns)
{
    std::vector<Op> ops;
    {
        sqlite3_stmt *explain = nullptr;
        const std::string text = "EXPLAIN " + source;
        if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &explain, nullptr)
            != SQLITE_OK) {
            sqlite3_finalize(explain);
            return {};
        }
        while (explain && sqlite3_step(explain) == SQLITE_ROW) {
            const auto *name = sqlite3_column_text(explain, 1);
            ops.push_back(Op{name ? reinterpret_cast<const char *>(name) : "",
                sqlite3_column_int64(explain, 2), sqlite3_column_int64(explain, 3),
                sqlite3_column_int64(explain, 4)});
        }
        sqlite3_finalize(explain);
    }
    std::size_t i = 0;
    auto at = [&](const char *name) { return i < ops.size() && ops[i].name == name; };
    if (!at("Init"))
        return {};
    ++i;
    while (at("Noop"))
        ++i;
    if (!at("VOpen"))
        return {};
    const sqlite3_int64 cursor = ops[i++].p1;
    std::vector<std::pair<sqlite3_int64, sqlite3_int64>> loaded; // register, value
    while (at("Integer")) {
        loaded.emplace_back(ops[i].p2, ops[i].p1);
        ++i;
    }
    if (!at("VFilter") || ops[i].p1 != cursor)
        return {};
    // VFilter takes idxNum in register p3 and the argument count in p3 + 1.
    const sqlite3_int64 argc = ops[i].p3 + 1;
    const bool noArguments = std::any_of(loaded.begin(), loaded.end(),
        [&](const auto &l) { return l.first == argc && l.second == 0; });
    if (!noArguments)
        return {};
    ++i;
    const std::size_t loop = i;
    std::vector<int> columns;
    sqlite3_int64 base = -1;
    while (at("VColumn")) {
        if (ops[i].p1 != cursor)
            return {};
        if (columns.empty())
            base = ops[i].p3;
        if (ops[i].p3 != base + static_cast<sqlite3_int64>(columns.size()))
            return {};
        columns.push_back(static_cast<int>(ops[i].p2));
        ++i;
    }
    if (columns.empty() || static_cast<int>(columns.size()) != resultColumns)
        return {};
    if (!at("ResultRow") || ops[i].p1 != base
        || ops[i].p2 != static_cast<sqlite3_int64>(columns.size()))
        return {};
    ++i;
    if (!at("VNext") || ops[i].p1 != cursor || ops[i].p2 != static_cast<sqlite3_int64>(loop))
        return {};
    ++i;
    if (!at("Halt"))
        return {};
    // What follows Halt only starts the statement and jumps back to its top.
    for (++i; i < ops.size(); ++i) {
        if (!at("Transaction") && !at("Integer") && !at("Noop") && !at("Goto"))
            return {};
    }
    return columns;
}

} // namespace

struct Recordset::Impl {
    std::shared_ptr<sqlite3> db; // kept alive while the statement lives
    std::shared_ptr<QueryMeter> meter;
    QueryMeter::Tally tally; // the work of this query so far
    sqlite3_stmt *stmt = nullptr;
    bool eof = true;
    std::vector<std::string> foldedNames;
    std::string source;
    const void *cursor = nullptr; // of the table the first row came from, if any
    // The addresses of every stored text column's bytes, [first, second),
    // ascending.
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> stored;
    mutable std::size_t lastStored = 0; // the range that held the last text

    void finalize()
    {
        sqlite3_finalize(stmt);
        stmt = nullptr;
        db.reset();
        meter.reset();
        foldedNames.clear();
        source.clear();
        cursor = nullptr;
        stored.clear();
        eof = true;
    }

    void noteStored(const std::vector<std::shared_ptr<const TableData>> &tables)
    {
        for (const auto &t : tables) {
            for (const ColumnData &c : t->columns()) {
                if (c.type() != ColumnData::Type::Text || c.textBytes().empty())
                    continue;
                const auto from = reinterpret_cast<std::uintptr_t>(c.textBytes().data());
                stored.emplace_back(from, from + c.textBytes().size());
            }
        }
        std::sort(stored.begin(), stored.end());
    }

    bool isStored(const char *bytes, std::size_t size) const
    {
        const auto at = reinterpret_cast<std::uintptr_t>(bytes);
        auto holds = [&](std::size_t i) {
            return stored[i].first <= at && at < stored[i].second && size <= stored[i].second - at;
        };
        if (lastStored < stored.size() && holds(lastStored))
            return true;
        const auto after = std::upper_bound(stored.begin(), stored.end(), at,
            [](std::uintptr_t p, const std::pair<std::uintptr_t, std::uintptr_t> &r) {
                return p < r.first;
            });
        if (after == stored.begin())
            return false;
        lastStored = static_cast<std::size_t>(after - stored.begin()) - 1;
        return holds(lastStored);
    }

    // Steps to the next row; at an error, or when the query has done more
    // work than its meter allows (counted from Open), the recordset is left
    // at EOF.
    void step()
    {
        meter->begin(&tally);
        const int rc = sqlite3_step(stmt);
        const bool exhausted = meter->exhausted();
        meter->end();
        if (rc == SQLITE_ROW && !exhausted) {
            eof = false;
            return;
        }
        eof = true;
        if (exhausted || rc == SQLITE_INTERRUPT)
            throw ComError(hr::kUnspecifiedError, "the query would take too much work");
        if (rc != SQLITE_DONE)
            throw ComError(hr::kUnspecifiedError,
                std::string("cannot read the rows: ") + sqlite3_errmsg(db.get()));
    }

    // The column of the current row, after the checks every read needs.
    int readable(int index) const
    {
        if (!stmt)
            throw ComError(hr::kWrongState, "the recordset is closed");
        if (index < 0 || index >= sqlite3_column_count(stmt))
            throw ComError(hr::kItemNotFound, "no field at position " + std::to_string(index));
        if (eof)
            throw ComError(hr::kWrongState, "the recordset is at its end");
        return index;
    }

    Value value(int index) const
    {
        switch (sqlite3_column_type(stmt, index)) {
        case SQLITE_INTEGER:
            return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt, index)));
        case SQLITE_FLOAT:
            return Value(sqlite3_column_double(stmt, index));
        case SQLITE_NULL:
            return Value();
        default: {
            // The bytes as they are: sqlite3_column_text would first copy a
            // text to end it with a zero.
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(stmt, index));
            const int size = sqlite3_column_bytes(stmt, index);
            if (!bytes || size <= 0)
                return Value(std::string());
            return Value(std::string_view(bytes, static_cast<std::size_t>(size)));
        }
        }
    }
};

Recordset::Recordset()
    : d(std::make_unique<Impl>())
{
}

Recordset::~Recordset()
{
    Close();
}

void Recordset::Open(const std::string &source, Connection &connection, int, int, long)
{
    if (d->stmt)
        throw ComError(hr::kWrongState, "the recordset is already open");
    std::shared_ptr<sqlite3> db = connection.sharedHandle();
    if (!db)
        throw ComError(hr::kWrongState, "the connection is closed");

    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(
        db.get(), source.c_str(), static_cast<int>(source.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        const char *message = sqlite3_errmsg(db.get());
        throw ComError(
            startsWith(message, "no such table") ? hr::kNoSuchTable : hr::kSyntaxError, message);
    }
    if (!stmt)
        throw ComError(hr::kSyntaxError, "the query text holds no statement");
    if (!isBlankTail(db.get(), tail)) {
        sqlite3_finalize(stmt);
        throw ComError(hr::kSyntaxError, "characters found after the end of the statement");
    }

    d->db = std::move(db);
    d->meter = connection.sharedMeter();
    d->meter->newQuery();
    d->tally = {};
    d->stmt = stmt;
    try {
        d->noteStored(connection.storedTables());
        d->source = source;
    } catch (...) {
        d->finalize();
        throw;
    }
    const int columns = sqlite3_column_count(stmt);
    d->foldedNames.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        const char *name = sqlite3_column_name(stmt, i);
        d->foldedNames.push_back(folded(name ? name : ""));
    }
    try {
        SqlTables::forgetLastCursor();
        d->step();
        d->cursor = SqlTables::lastCursor();
    } catch (...) {
        d->finalize();
        throw;
    }
}

bool Recordset::Eof() const
{
    if (!d->stmt)
        throw ComError(hr::kWrongState, "the recordset is closed");
    return d->eof;
}

void Recordset::MoveNext()
{
    if (!d->stmt)
        throw ComError(hr::kWrongState, "the recordset is closed");
    if (d->eof)
        throw ComError(hr::kWrongState, "the recordset is at its end");
    d->step();
}

Value Recordset::Fields(int index) const
{
    return d->value(d->readable(index));
}

Value Recordset::Fields(std::string_view name) const
{
    if (!d->stmt)
        throw ComError(hr::kWrongState, "the recordset is closed");
    const std::string wanted = folded(name);
    for (std::size_t i = 0; i < d->foldedNames.size(); ++i)
        if (d->foldedNames[i] == wanted)
            return d->value(d->readable(static_cast<int>(i)));
    throw ComError(hr::kItemNotFound, "no field named " + std::string(name));
}

bool Recordset::StoredText(int index, std::string_view &text) const
{
    const int i = d->readable(index);
    if (sqlite3_column_type(d->stmt, i) != SQLITE_TEXT)
        return false;
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(d->stmt, i));
    const int size = sqlite3_column_bytes(d->stmt, i);
    if (!bytes || size <= 0) {
        text = {};
        return true;
    }
    if (!d->isStored(bytes, static_cast<std::size_t>(size)))
        return false;
    text = std::string_view(bytes, static_cast<std::size_t>(size));
    return true;
}

std::shared_ptr<const void> Recordset::StoredTexts() const
{
    return d->db;
}

bool Recordset::ReadStoredRows(StoredRows &rows)
{
    if (!d->stmt)
        throw ComError(hr::kWrongState, "the recordset is closed");
    if (d->eof || !d->cursor)
        return false;
    const std::vector<int> columns
        = plainWalkColumns(d->db.get(), d->source, sqlite3_column_count(d->stmt));
    if (columns.empty())
        return false;
    // The walk's cursor is the statement's only one, so the one that handed
    // over the first row's values.
    const SqlTables::Walk walk = SqlTables::remainingRows(d->cursor);
    StoredRows out;
    for (const int c : columns) {
        if (c < 0 || static_cast<std::size_t>(c) >= walk.table->columns().size())
            return false;
        out.columns.push_back(&walk.table->columns()[static_cast<std::size_t>(c)]);
    }
    out.rows = walk.rows ? walk.rows + walk.pos : nullptr;
    out.first = walk.pos;
    out.count = walk.end - walk.pos;
    rows = std::move(out);
    d->eof = true;
    return true;
}

void Recordset::Close()
{
    d->finalize();
}

long Recordset::State() const
{
    return d->stmt ? 1 : 0;
}

} // namespace orv
