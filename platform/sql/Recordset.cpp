#include "Recordset.h"

#include "Connection.h"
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

// The work that one step may do, in SQLite's virtual machine instructions:
// kProgressInterval between two checks, kProgressChecks checks, a million
// in all. That is far more than any query of the program needs for one
// row (its joins go through indexes, its names come in order; a lookup on
// a million names takes a few thousand), yet a bound, so that the rows of
// a damaged file that all join with each other (and would be sorted,
// billions of them) cannot hang the program: such a step stops within a
// second.
constexpr int kProgressInterval = 1000;
constexpr unsigned kProgressChecks = 1000;

int onProgress(void *checks)
{
    return ++*static_cast<unsigned *>(checks) > kProgressChecks ? 1 : 0;
}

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

} // namespace

struct Recordset::Impl {
    std::shared_ptr<sqlite3> db; // kept alive while the statement lives
    sqlite3_stmt *stmt = nullptr;
    bool eof = true;
    std::vector<std::string> foldedNames;
    // The addresses of every stored text column's bytes, [first, second),
    // ascending.
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> stored;
    mutable std::size_t lastStored = 0; // the range that held the last text

    void finalize()
    {
        sqlite3_finalize(stmt);
        stmt = nullptr;
        db.reset();
        foldedNames.clear();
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
        auto holds
            = [&](std::size_t i) { return stored[i].first <= at && size <= stored[i].second - at; };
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

    // Steps to the next row; at an error, or when the step takes more work
    // than kProgressChecks allow, the recordset is left at EOF.
    void step()
    {
        unsigned checks = 0;
        sqlite3_progress_handler(db.get(), kProgressInterval, onProgress, &checks);
        const int rc = sqlite3_step(stmt);
        sqlite3_progress_handler(db.get(), 0, nullptr, nullptr);
        if (rc == SQLITE_ROW) {
            eof = false;
            return;
        }
        eof = true;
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
    d->stmt = stmt;
    try {
        d->noteStored(connection.storedTables());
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
        d->step();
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

void Recordset::Close()
{
    d->finalize();
}

long Recordset::State() const
{
    return d->stmt ? 1 : 0;
}

} // namespace orv
