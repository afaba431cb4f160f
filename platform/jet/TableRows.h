// The rows of a table's data pages taken apart into values: which rows of
// a page are live, where each field of a row lies, and what it holds
// (numbers, Jet 4 text, memos on long-value pages). Every offset read from
// the file is checked against its page or row before it is followed.
//
// The values go to a sink, which counts them (so that the columns can be
// made at their final size) or stores them:
//   sink.null(c), sink.integer(c, v), sink.real(c, v),
//   sink.jetText(c, bytes, n)   Jet 4 text still to be turned into UTF-8,
//   sink.utf8(c, text)          text already UTF-8,
//   sink.endRow()               after the last column of a row.
#pragma once

#include "JetSource.h"
#include "JetText.h"
#include "ReadCost.h"
#include "TableDefinition.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orv::jet {

// What libmdb still does for the rows of one table: Jet 3 rows (their
// field places and their code-page text) and decimal numbers. One handle
// for all threads, used under a lock.
class LibmdbRows {
public:
    // Opens a handle on `source` and reads the definition of `layout`'s
    // table again; throws ComError(kUnspecifiedError) when that fails or
    // the definition is no longer the same.
    LibmdbRows(const Source &source, const TableLayout &layout);

    // The fields of the row at `start` (`size` bytes) of `page`, as
    // mdb_crack_row() places them (offsets into the page). Throws
    // ComError(kUnspecifiedError) when libmdb cannot take it apart.
    void crack(const unsigned char *page, unsigned start, std::size_t size, MdbField *fields);
    // Jet 3 text in the database code page, as UTF-8.
    std::string text(const unsigned char *p, std::size_t n);
    // The digits of the 17-byte decimal at `p`, as libmdb writes them.
    std::string numeric(const unsigned char *p, int scale, int precision);

private:
    std::mutex mutex_;
    Handle handle_;
    std::unique_ptr<LibmdbTable> table_;
    std::string scratch_;
};

// Takes the data pages of one table apart; one per thread.
class RowDecoder {
public:
    // `libmdb` is needed for a Jet 3 file or a table with decimal columns
    // and may be null otherwise. `cost`, when given, is charged for every
    // row (kRowCost and cellCost() of each column), every text byte and
    // every page read.
    RowDecoder(
        const TableLayout &layout, PageReader &reader, LibmdbRows *libmdb, PendingCost *cost);
    RowDecoder(const RowDecoder &) = delete;
    RowDecoder &operator=(const RowDecoder &) = delete;

    // Hands the live rows of data page `number` (its bytes at `page`) to
    // `sink`, in slot order, as the engine keeps them: deleted and empty
    // rows left out, a moved row read from where its overflow pointer
    // leads (at its old place in the order), the new places of moved rows
    // never on their own. A page of another table or of another kind is
    // passed over, as mdb_fetch_row() does. Throws
    // ComError(kUnspecifiedError) when the row table, a row or a field lies
    // outside its bounds, an overflow pointer leads to no row of the table,
    // or a memo cannot be followed.
    template <class Sink>
    void decodePage(std::uint32_t number, const unsigned char *page, Sink &sink);

private:
    struct Field {
        bool null = true;
        bool absent = true;
        std::size_t start = 0; // in the page
        std::size_t size = 0;
    };
    // The number of rows of data page `number`, checked against its size.
    unsigned rowsOn(std::uint32_t number, const unsigned char *page) const;
    // The flags, start and size of row `row` of data page `number`.
    void slot(std::uint32_t number, const unsigned char *page, unsigned row, unsigned *flags,
        std::size_t *start, std::size_t *size) const;
    // The page that the overflow pointer at `start` (`size` bytes) of
    // `page` leads to, in the end, and the row's place on it.
    const unsigned char *followOverflow(const unsigned char *page, std::size_t start,
        std::size_t size, std::size_t *rowStart, std::size_t *rowSize);
    template <class Sink>
    void decodeRow(const unsigned char *page, std::size_t start, std::size_t size, Sink &sink);
    void locate(const unsigned char *page, unsigned start, std::size_t size, Field *fields);
    template <class Sink>
    void value(std::size_t c, const unsigned char *page, const Field &f, Sink &sink);
    template <class Sink>
    void memo(std::size_t c, const unsigned char *p, std::size_t size, Sink &sink);
    void longValueRow(std::uint32_t pageRow, const unsigned char **data, std::size_t *length);
    void charge(std::uint64_t n)
    {
        if (cost_)
            cost_->charge(n);
    }

    const TableLayout &layout_;
    PageReader &reader_;
    LibmdbRows *libmdb_;
    PendingCost *cost_;
    const Geometry &geometry_;
    std::string memo_;
    std::unique_ptr<Field[]> fields_;
    std::unique_ptr<MdbField[]> mdbFields_;
    std::vector<unsigned char> overflowPage_; // the page a moved row is on
    std::uint64_t rowCost_ = 0; // what the cells of one row take to keep
};

// ---------------------------------------------------------------------------

namespace rows {
// Row offsets on a data page: the low 13 bits, and two flags. The engine
// marks a deleted row with both. An update that makes a row too long for
// its page moves it: the new row, on another page, is marked deleted (it
// is read only through its old place), and the old place keeps only the
// overflow flag and a pointer to the new one (its row number in one byte,
// then its page in three). A deleted pointer row (both flags) leaves its
// target unread with it.
inline constexpr unsigned kOffsetMask = 0x1fff;
inline constexpr unsigned kDeleted = 0x8000;
inline constexpr unsigned kOverflow = 0x4000;
// The most row slots a data page may have.
inline constexpr unsigned kMaxPageRows = 1001;
// The most pointers followed from one row to its data: the engine leaves
// one; more, or a circle, is damage.
inline constexpr unsigned kMaxOverflowHops = 8;
// The memo header that starts a memo field in a row.
inline constexpr std::uint32_t kMemoInline = 0x80000000u;
inline constexpr std::uint32_t kMemoOnePage = 0x40000000u;
inline constexpr std::size_t kMemoOverhead = 12;

// What keeping one value of a column of libmdb type `mdbType` takes, in
// bytes (see ReadCost.h).
inline std::uint64_t cellCost(int mdbType)
{
    switch (mdbType) {
    case MDB_BOOL:
    case MDB_BYTE:
    case MDB_INT:
        return 2;
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY:
    case MDB_DATETIME:
        return 8;
    default: // long integers; texts (an offset a row) and the rest
        return 4;
    }
}

// The IEEE double (8 bytes) and single (4 bytes) at `p`, little-endian.
double real64(const unsigned char *p);
double real32(const unsigned char *p);
} // namespace rows

template <class Sink>
void RowDecoder::decodePage(std::uint32_t number, const unsigned char *page, Sink &sink)
{
    // Every page read is charged, those of other tables too: a map that
    // names other tables' pages costs what reading them costs.
    const std::size_t pageSize = geometry_.pageSize;
    charge(pageSize);
    if (page[0] != MDB_PAGE_DATA || le32(page + 4) != layout_.definitionPage)
        return;
    const unsigned rowCount = rowsOn(number, page);
    for (unsigned row = 0; row < rowCount; ++row) {
        unsigned flags = 0;
        std::size_t start = 0, size = 0;
        slot(number, page, row, &flags, &start, &size);
        // A deleted row, and the new place of a row moved by an update,
        // which is reached only through the pointer left where it was.
        if ((flags & rows::kDeleted) || size == 0)
            continue;
        const unsigned char *at = page;
        if (flags & rows::kOverflow)
            at = followOverflow(page, start, size, &start, &size);
        decodeRow(at, start, size, sink);
    }
}

template <class Sink>
void RowDecoder::decodeRow(
    const unsigned char *page, std::size_t start, std::size_t size, Sink &sink)
{
    locate(page, static_cast<unsigned>(start), size, fields_.get());
    charge(rowCost_);
    const std::size_t columns = layout_.columns.size();
    for (std::size_t c = 0; c < columns; ++c)
        value(c, page, fields_[c], sink);
    sink.endRow();
}

template <class Sink>
void RowDecoder::value(std::size_t c, const unsigned char *page, const Field &f, Sink &sink)
{
    const ColumnLayout &col = layout_.columns[c];
    // A column added after the row was written has no bit in its null
    // mask: it is Null (a Yes/No column: No).
    if (col.mdbType == MDB_BOOL) {
        sink.integer(c, !f.absent && !f.null ? 1 : 0);
        return;
    }
    if (f.absent || f.null) {
        sink.null(c);
        return;
    }
    const unsigned char *p = page + f.start;
    const std::size_t size = f.size;
    auto need = [&](std::size_t n) {
        if (size < n)
            damaged("a field of column " + col.name + " is too short");
    };
    switch (col.mdbType) {
    case MDB_BYTE:
        need(1);
        sink.integer(c, p[0]);
        break;
    case MDB_INT:
        need(2);
        sink.integer(c, static_cast<std::int16_t>(le16(p)));
        break;
    case MDB_LONGINT:
        need(4);
        sink.integer(c, static_cast<std::int32_t>(le32(p)));
        break;
    case MDB_FLOAT:
        need(4);
        sink.real(c, rows::real32(p));
        break;
    case MDB_DOUBLE:
    case MDB_DATETIME:
        need(8);
        sink.real(c, rows::real64(p));
        break;
    case MDB_MONEY: {
        need(8);
        const std::uint64_t bits
            = static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
        sink.real(c, static_cast<double>(static_cast<std::int64_t>(bits)) / 10000.0);
        break;
    }
    case MDB_TEXT:
        if (libmdb_ && geometry_.version == kJet3) {
            const std::string s = libmdb_->text(p, size);
            charge(s.size());
            sink.utf8(c, s);
        } else {
            charge(2 * size);
            sink.jetText(c, p, size);
        }
        break;
    case MDB_MEMO:
        memo(c, p, size, sink);
        break;
    case MDB_REPID: {
        need(16);
        char *s = mdb_uuid_to_string(p, 0);
        sink.utf8(c, s ? std::string_view(s) : std::string_view());
        g_free(s);
        break;
    }
    case MDB_NUMERIC: {
        need(17);
        if (!libmdb_)
            damaged("a decimal column cannot be read");
        const std::string s = libmdb_->numeric(p, col.scale, col.precision);
        charge(s.size());
        sink.utf8(c, s);
        break;
    }
    default: // OLE objects, binary, attachments: not shown as text
        sink.null(c);
        break;
    }
}

// A memo: its text in the row, on one long-value page or on a chain of
// them. Every page of the chain must be a long-value page of the file,
// and the chain may not be longer than the file.
template <class Sink>
void RowDecoder::memo(std::size_t c, const unsigned char *p, std::size_t size, Sink &sink)
{
    if (size < rows::kMemoOverhead)
        damaged("a memo field is too short");
    const std::uint32_t header = le32(p);
    const unsigned char *data = nullptr;
    std::size_t length = 0;
    if (header & rows::kMemoInline) {
        data = p + rows::kMemoOverhead;
        length = size - rows::kMemoOverhead;
    } else if (header & rows::kMemoOnePage) {
        longValueRow(le32(p + 4), &data, &length);
    } else {
        // A chain of long-value rows: the top two bits are the kind, the
        // other 30 the length (up to the engine's limit of 1 GB).
        const std::size_t total = header;
        memo_.clear();
        std::uint32_t pageRow = le32(p + 4);
        std::uint32_t pages = 0;
        do {
            if (++pages > geometry_.pageCount)
                damaged("the pages of a memo run in a circle");
            const unsigned char *part;
            std::size_t partLength;
            longValueRow(pageRow, &part, &partLength);
            if (partLength < 4 || memo_.size() + partLength - 4 > total)
                break;
            memo_.append(reinterpret_cast<const char *>(part + 4), partLength - 4);
            pageRow = le32(part);
        } while (pageRow != 0);
        data = reinterpret_cast<const unsigned char *>(memo_.data());
        length = memo_.size();
    }
    if (libmdb_ && geometry_.version == kJet3) {
        const std::string s = libmdb_->text(data, length);
        charge(s.size());
        sink.utf8(c, s);
    } else {
        charge(2 * length);
        sink.jetText(c, data, length);
    }
}

} // namespace orv::jet
