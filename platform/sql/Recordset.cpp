/*
 * Runs one SQL statement in SQLite and hands out its rows one at a time, or all at once when the
 * query matches a declared walk of stored columns. Open prepares the text, then takes the first
 * step itself, so a row is ready or the end is known before any read. MoveNext repeats that step,
 * with the work charged to this recordset's tally, and Fields reads from the statement's current
 * row. The statement pointer tells open from closed, while a separate end flag decides whether a
 * row may be read.
 */
#include "Recordset.h"

#include "Connection.h"
#include "QueryMeter.h"
#include "SqlTables.h"
#include "jet/ComError.h"
#include "jet/TableData.h"
#include "text/IdentifierFold.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace orv {

namespace {

// A column name folded for a comparison without regard to case, as the
// engine compares names.
std::string folded(std::string_view name)
{
    return text::foldedName(name);
}

bool startsWith(const char *s, std::string_view prefix)
{
    // substr stops at the end of a shorter text, which then compares unequal.
    return std::string_view(s).substr(0, prefix.size()) == prefix;
}

bool isBlankTail(sqlite3 *db, const char *tail)
{
    // Whatever follows the first statement must be blanks, semicolons or
    // comments: SQLite itself says whether it holds another statement.
    sqlite3_stmt *next = nullptr;
    // The tail is only prepared, never run. For "SELECT 1; -- done" it yields no statement and
    // passes; a second SELECT yields one, and stray words give an error, so both are refused.
    const int rc = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
    const bool blank = rc == SQLITE_OK && next == nullptr;
    sqlite3_finalize(next);
    return blank;
}

// Whether the value SQLite gave for a result column is the stored one of
// `column` at `row`.
bool sameAsStored(sqlite3_stmt *stmt, int i, const ColumnData &column, std::size_t row)
{
    const int type = sqlite3_column_type(stmt, i);
    if (column.isNull(row))
        return type == SQLITE_NULL;
    // Storage types must agree as well as values: an integer 3 from SQLite does not match a stored
    // real 3.0.
    switch (column.type()) {
    case ColumnData::Type::Integer:
        return type == SQLITE_INTEGER && sqlite3_column_int64(stmt, i) == column.integer(row);
    case ColumnData::Type::Real:
        return type == SQLITE_FLOAT && sqlite3_column_double(stmt, i) == column.real(row);
    case ColumnData::Type::Text: {
        if (type != SQLITE_TEXT)
            return false;
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(stmt, i));
        const int size = sqlite3_column_bytes(stmt, i);
        // SQLite gives a null pointer for a value of zero length, so an empty text is built
        // without touching the pointer.
        const std::string_view text = bytes && size > 0
            ? std::string_view(bytes, static_cast<std::size_t>(size))
            : std::string_view();
        return text == column.text(row);
    }
    }
    return false;
}

bool sameName(const char *a, const std::string &b)
{
    // SQLite reports no origin name for a computed column; that null matches nothing.
    return a && sqlite3_stricmp(a, b.c_str()) == 0;
}

} // namespace

// A null stmt means closed. Open fills the members together and finalize clears them; the tally
// alone is left, and Open resets it.
struct Recordset::Impl {
    std::shared_ptr<sqlite3> db; // kept alive while the statement lives
    std::shared_ptr<QueryMeter> meter;
    QueryMeter::Tally tally; // the work of this query so far
    sqlite3_stmt *stmt = nullptr;
    bool eof = true;
    std::vector<std::string> foldedNames;
    std::shared_ptr<SqlTables::Registered> tables; // what the query reads
    bool onFirstRow = false; // no MoveNext since Open

    void finalize()
    {
        // The statement goes before the database reference, which may be the last one: a
        // connection cannot close cleanly under a live statement. Finalizing null does nothing, so
        // closing twice is harmless.
        sqlite3_finalize(stmt);
        stmt = nullptr;
        db.reset();
        meter.reset();
        foldedNames.clear();
        tables.reset();
        onFirstRow = false;
        eof = true;
    }

    // Steps to the next row; at an error, or when the query has done more
    // work than its meter allows (counted from Open), the recordset is left
    // at EOF.
    void step()
    {
        meter->begin(&tally);
        const int rc = sqlite3_step(stmt);
        // Must be read before end(), since without a tally the meter reports nothing as exhausted.
        const bool exhausted = meter->exhausted();
        meter->end();
        // A row that arrives together with a passed limit is dropped, and the query fails instead.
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
        // The order decides the error: closed first, then a bad position, then the end. Position 5
        // of a three-column result is reported as not found even at the end.
        if (!stmt)
            throw ComError(hr::kWrongState, "the recordset is closed");
        if (index < 0 || index >= sqlite3_column_count(stmt))
            throw ComError(hr::kItemNotFound, "no field at position " + std::to_string(index));
        if (eof)
            throw ComError(hr::kWrongState, "the recordset is at its end");
        return index;
    }

    // Callers pass the index through readable() first; nothing is checked here.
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

    // A table read when a statement first names it may fail to be read:
    // that is this statement's error, not "no such table".
    const std::shared_ptr<SqlTables::Registered> tables = connection.sharedTables();
    // Discards a failure left by an earlier statement, so that one found after the prepare belongs
    // to this text.
    if (tables)
        tables->takeReadFailure();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(
        db.get(), source.c_str(), static_cast<int>(source.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        // Asked before SQLite's message, which would hide the reader's own error and its type.
        if (const std::exception_ptr failure = tables ? tables->takeReadFailure() : nullptr)
            std::rethrow_exception(failure);
        const char *message = sqlite3_errmsg(db.get());
        // SQLite uses one general result code for a missing table and for bad syntax, so only the
        // start of the message tells them apart.
        throw ComError(
            startsWith(message, "no such table") ? hr::kNoSuchTable : hr::kSyntaxError, message);
    }
    // Empty text or a lone comment prepares without error but gives no statement.
    if (!stmt)
        throw ComError(hr::kSyntaxError, "the query text holds no statement");
    if (!isBlankTail(db.get(), tail)) {
        sqlite3_finalize(stmt);
        throw ComError(hr::kSyntaxError, "characters found after the end of the statement");
    }

    d->db = std::move(db);
    d->meter = connection.sharedMeter();
    // Comes before the first step, so caches kept for one query see a new generation before any
    // row is visited.
    d->meter->newQuery();
    d->tally = {};
    d->stmt = stmt;
    d->tables = tables;
    const int columns = sqlite3_column_count(stmt);
    d->foldedNames.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        const char *name = sqlite3_column_name(stmt, i);
        // Folded once here, so a read by name folds only the name it is given.
        d->foldedNames.push_back(folded(name ? name : ""));
    }
    try {
        d->step();
        d->onFirstRow = true;
    } catch (...) {
        // A failed first step closes the recordset. A failure in MoveNext leaves it open at its
        // end instead.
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
    // Cleared before the step, so it stays false even if the step throws.
    d->onFirstRow = false;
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
    // Names are matched before the end is checked, so an unknown name is reported as such even at
    // the end.
    for (std::size_t i = 0; i < d->foldedNames.size(); ++i)
        if (d->foldedNames[i] == wanted)
            return d->value(d->readable(static_cast<int>(i)));
    throw ComError(hr::kItemNotFound, "no field named " + std::string(name));
}

bool Recordset::ReadStoredRows(const StoredWalk &declared, StoredRows &rows)
{
    if (!d->stmt)
        throw ComError(hr::kWrongState, "the recordset is closed");
    if (d->eof || !d->onFirstRow || !d->tables)
        return false;
    const int columns = sqlite3_column_count(d->stmt);
    if (columns <= 0 || static_cast<std::size_t>(columns) != declared.columns.size())
        return false;
    SqlTables::Walk walk;
    // SQLite has given a row here, so an empty walk cannot be the same query; this also keeps the
    // comparison below from reading a row that does not exist.
    if (!d->tables->orderedRows(declared.table, declared.orderBy, walk) || walk.pos == walk.end)
        return false;
    // Filled apart from the caller's object, so each refusal below leaves both it and the
    // recordset unchanged.
    StoredRows out;
    for (int i = 0; i < columns; ++i) {
        const std::string &name = declared.columns[static_cast<std::size_t>(i)];
        // Origin names see through aliases: a column selected as "Nombre AS N" still reports
        // Nombre.
        if (!sameName(sqlite3_column_table_name(d->stmt, i), declared.table)
            || !sameName(sqlite3_column_origin_name(d->stmt, i), name))
            return false;
        const int c = walk.table->findColumn(name);
        if (c < 0)
            return false;
        const ColumnData &column = walk.table->columns()[static_cast<std::size_t>(c)];
        // Only the first row is compared. A condition that happens to keep that row would go
        // unnoticed, which is why the caller must declare a query without one.
        if (!sameAsStored(d->stmt, i, column, walk.rows[walk.pos]))
            return false;
        out.columns_.push_back(&column);
    }
    out.rows_ = walk.rows;
    out.first_ = walk.pos;
    out.count_ = walk.end - walk.pos;
    out.owner_ = d->db; // the engine holds the tables
    rows = std::move(out);
    // SQLite's statement still stands on the first row; this flag alone makes Fields and MoveNext
    // refuse from now on.
    d->eof = true;
    return true;
}

void Recordset::Close()
{
    d->finalize();
}

long Recordset::State() const
{
    // Stays 1 at the end of the rows, until Close.
    return d->stmt ? 1 : 0;
}

} // namespace orv
