/*
 * Finds where rows, fields and memo parts lie in raw Jet pages, and wraps the libmdb calls that
 * Jet 3 rows, code-page text and decimals still need. The decoding templates call rowsOn(), then
 * slot() for a row, followOverflow() when its flag asks for it, and locate() to fill fields_, from
 * which the values are read. These steps lean on the bounds proved before them, so their order
 * matters. LibmdbRows guards its one handle with a mutex, while a RowDecoder reuses its own
 * buffers from row to row without a lock.
 */
#include "TableRows.h"

#include <cstring>

namespace orv::jet {

namespace rows {

double real64(const unsigned char *p)
{
    // The low word comes first: the bytes 00 00 00 00 00 00 F0 3F give words 0 and 0x3FF00000,
    // which is 1.0. Copying the bits with memcpy keeps within the aliasing rules, where a pointer
    // cast would not.
    const std::uint64_t bits
        = static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double real32(const unsigned char *p)
{
    const std::uint32_t bits = le32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace rows

LibmdbRows::LibmdbRows(const Source &source, const TableLayout &layout)
    : handle_(source)
{
    // The table's definition is valid only while its handle is open, so handle_ is declared before
    // table_: it is built first and destroyed last.
    table_ = std::make_unique<LibmdbTable>(
        handle_.get(), source.geometry, layout.name, layout.definitionPage);
    // locate() pairs libmdb's fields with the layout's columns by index alone, so a definition
    // that differed here would put values under the wrong columns.
    if (!sameLayout(table_->layout(), layout))
        damaged("the definition of table " + layout.name + " changed while read");
}

void LibmdbRows::crack(
    const unsigned char *page, unsigned start, std::size_t size, MdbField *fields)
{
    // The handle's page buffer is shared by all threads, so the lock must cover both the copy and
    // the call that reads it. The resulting offsets count from the page start and so fit the
    // caller's own page as well.
    std::lock_guard<std::mutex> lock(mutex_);
    MdbHandle *mdb = handle_.get();
    std::memcpy(mdb->pg_buf, page, static_cast<std::size_t>(mdb->fmt->pg_size));
    if (mdb_crack_row(table_->get(), static_cast<int>(start), size, fields) < 0)
        damaged("a row cannot be taken apart");
}

std::string LibmdbRows::text(const unsigned char *p, std::size_t n)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Ten input bytes get room for 34 output bytes. The scratch buffer grows but never shrinks,
    // and the result is copied out of it while the lock is still held.
    const std::size_t capacity = 3 * n + 4;
    if (scratch_.size() < capacity)
        scratch_.resize(capacity);
    const int written = mdb_unicode2ascii(
        handle_.get(), reinterpret_cast<const char *>(p), n, scratch_.data(), capacity);
    // A negative result from the conversion becomes an empty text, not a huge length.
    return std::string(scratch_.data(), static_cast<std::size_t>(std::max(written, 0)));
}

std::string LibmdbRows::numeric(const unsigned char *p, int scale, int precision)
{
    std::lock_guard<std::mutex> lock(mutex_);
    MdbHandle *mdb = handle_.get();
    // The decimal is put at the very start of the page buffer, hence the offset 0 in the next
    // call. This overwrites the page crack() left there, which does no harm because crack() copies
    // its page in anew on every call.
    std::memcpy(mdb->pg_buf, p, 17);
    char *s = mdb_numeric_to_string(mdb, 0, scale, precision);
    std::string out = s ? s : "";
    g_free(s);
    return out;
}

// Layout, reader and geometry are kept by reference, and libmdb and cost as plain pointers, so all
// of them must outlive the decoder.
RowDecoder::RowDecoder(
    const TableLayout &layout, PageReader &reader, LibmdbRows *libmdb, PendingCost *cost)
    : layout_(layout)
    , reader_(reader)
    , libmdb_(libmdb)
    , cost_(cost)
    , geometry_(reader.geometry())
    , fields_(new Field[layout.columns.size() + 1])
{
    if (geometry_.version == kJet3) {
        if (!libmdb)
            damaged("a Jet 3 table cannot be read");
        mdbFields_.reset(new MdbField[MDB_MAX_COLS]);
    }
    // Summed once here because it is the same for every row: one MDB_INT and one MDB_DOUBLE column
    // make kRowCost + 2 + 8.
    rowCost_ = kRowCost;
    for (const ColumnLayout &c : layout.columns)
        rowCost_ += rows::cellCost(c.mdbType);
}

unsigned RowDecoder::rowsOn(std::uint32_t number, const unsigned char *page) const
{
    const std::size_t rco = geometry_.version == kJet3 ? 8 : 12;
    const unsigned rowCount = le16(page + rco);
    // The two-byte slots start right after the two-byte count, so 100 rows in a Jet 4 page need 12
    // + 2 + 200 = 214 bytes. slot() does not check its row number and depends on this test.
    if (rco + 2 + 2 * static_cast<std::size_t>(rowCount) > geometry_.pageSize
        || rowCount > rows::kMaxPageRows)
        damaged("data page " + std::to_string(number) + " has too many rows");
    return rowCount;
}

void RowDecoder::slot(std::uint32_t number, const unsigned char *page, unsigned row,
    unsigned *flags, std::size_t *start, std::size_t *size) const
{
    const std::size_t pageSize = geometry_.pageSize;
    const std::size_t rco = geometry_.version == kJet3 ? 8 : 12;
    const std::size_t at = rco + 2 * static_cast<std::size_t>(row);
    const unsigned offset = le16(page + at + 2);
    *flags = offset & ~rows::kOffsetMask;
    *start = offset & rows::kOffsetMask;
    // Rows fill the page from its end downwards, so a row ends where the one before it starts, and
    // row 0 ends at the page end. With 4096-byte pages and slots 0x0F80 and 0x4F00, row 0 is 128
    // bytes at 3968, and row 1 is 128 bytes at 3840 with the overflow flag.
    const std::size_t next = row == 0 ? pageSize : (le16(page + at) & rows::kOffsetMask);
    // A masked offset can reach 8191, beyond a smaller page. Requiring start <= next also keeps
    // the subtraction below from wrapping; equal offsets give an empty row.
    if (*start >= pageSize || *start > next || next > pageSize)
        damaged("a row of data page " + std::to_string(number) + " is out of bounds");
    *size = next - *start;
}

const unsigned char *RowDecoder::followOverflow(const unsigned char *page, std::size_t start,
    std::size_t size, std::size_t *rowStart, std::size_t *rowSize)
{
    for (unsigned hop = 0; hop < rows::kMaxOverflowHops; ++hop) {
        if (size < 4)
            damaged("an overflow pointer is too short");
        // A pointer of 0x00012305 means row 5 of page 0x123.
        const std::uint32_t pointer = le32(page + start);
        const unsigned row = pointer & 0xff;
        const std::uint32_t number = pointer >> 8;
        if (number == 0 || number >= geometry_.pageCount)
            damaged("an overflow pointer leads outside the file");
        charge(geometry_.pageSize);
        const unsigned char *b = reader_.page(number);
        // Kept apart: the memos of the row read pages of their own.
        overflowPage_.assign(b, b + geometry_.pageSize);
        page = overflowPage_.data();
        // The page must belong to the same table, or its bytes would be read with the wrong column
        // layout.
        if (page[0] != MDB_PAGE_DATA || le32(page + 4) != layout_.definitionPage)
            damaged("an overflow pointer leads to a page of no row of table " + layout_.name);
        if (row >= rowsOn(number, page))
            damaged("an overflow pointer leads to a row that its page does not have");
        unsigned flags = 0;
        // start and size now describe the row on the new page, so a further hop reads its pointer
        // from there.
        slot(number, page, row, &flags, &start, &size);
        if (size == 0)
            damaged("an overflow pointer leads to an empty row");
        // The new place is marked deleted; only a further pointer is followed.
        if (!(flags & rows::kOverflow)) {
            *rowStart = start;
            *rowSize = size;
            return page;
        }
    }
    damaged("the overflow pointers of a row run too far");
}

// Checks that the column count, null mask and offset table of the row at
// `start` (`size` bytes) lie within it, then finds each field: where the
// row keeps it, or that the row has none (Null, or written before the
// column was added).
void RowDecoder::locate(const unsigned char *page, unsigned start, std::size_t size, Field *fields)
{
    const unsigned char *row = page + start;
    const bool jet3 = geometry_.version == kJet3;
    const std::size_t countSize = jet3 ? 1 : 2;
    if (size < countSize + 1)
        damaged("a row is too short");
    const unsigned rowCols = jet3 ? row[0] : le16(row);
    // One bit a column, rounded up: 10 columns take 2 bytes.
    const std::size_t maskSize = (rowCols + 7) / 8;
    if (countSize + maskSize + 1 > size)
        damaged("a row is too short for its null mask");
    unsigned rowVarCols = 0;
    if (layout_.variableColumns > 0) {
        if (jet3) {
            const unsigned varCols = row[size - 1 - maskSize];
            // Jet 3 offsets are single bytes, so the row also keeps a jump entry for each further
            // 256 bytes; a 600-byte row has (600 - 1) / 256 = 2. This is checked before libmdb
            // gets the row.
            const std::size_t jumps = (size - 1) / 256;
            if (maskSize + jumps + 2 + varCols + countSize > size)
                damaged("a row is too short for its column offsets");
        } else {
            if (countSize + maskSize + 2 > size)
                damaged("a row is too short for its column offsets");
            rowVarCols = le16(row + size - 2 - maskSize);
            // The 4 covers the variable count and the end offset of the last variable column. With
            // a 2-byte mask and 3 variable columns the row needs at least 2 + 4 + 6 + 2 = 14
            // bytes, which keeps varOffset() inside the row for indexes up to rowVarCols.
            if (maskSize + 4 + 2 * static_cast<std::size_t>(rowVarCols) + countSize > size)
                damaged("a row is too short for its column offsets");
        }
    }
    const std::size_t columns = layout_.columns.size();
    const unsigned char *nullMask = row + size - maskSize;

    if (jet3) {
        MdbField *f = mdbFields_.get();
        libmdb_->crack(page, start, size, f);
        for (std::size_t i = 0; i < columns; ++i) {
            const ColumnLayout &col = layout_.columns[i];
            Field &out = fields[i];
            out.absent = col.number >= rowCols;
            out.null = f[i].is_null != 0;
            if (out.absent || out.null || col.mdbType == MDB_BOOL)
                continue;
            if (f[i].siz < 0 || f[i].start < static_cast<int>(start)
                || static_cast<std::size_t>(f[i].start) + static_cast<std::size_t>(f[i].siz)
                    > start + size)
                damaged("a field lies outside its row");
            out.start = static_cast<std::size_t>(f[i].start);
            out.size = static_cast<std::size_t>(f[i].siz);
        }
        return;
    }

    // The variable offsets are kept backwards before the variable count,
    // one more than the row's variable columns (the end of the last).
    auto varOffset = [&](unsigned i) {
        // In a 40-byte row with a 1-byte mask, entry 0 is at byte 35 and entry 1 at byte 33.
        return static_cast<std::size_t>(le16(row + size - maskSize - 4 - 2 * std::size_t{i}));
    };
    const unsigned rowFixedCols = rowCols - rowVarCols;
    unsigned fixedFound = 0;
    for (std::size_t i = 0; i < columns; ++i) {
        const ColumnLayout &col = layout_.columns[i];
        Field &out = fields[i];
        out.absent = col.number >= rowCols;
        // A set bit means the field has a value. Column 10 is tested in byte 1 with mask 0x04.
        out.null = out.absent || !(nullMask[col.number / 8] & (1u << (col.number % 8)));
        std::size_t fieldStart = 0, fieldEnd = 0;
        bool present = false;
        if (col.fixed && fixedFound < rowFixedCols) {
            fieldStart = countSize + col.fixedOffset;
            fieldEnd = fieldStart + col.size;
            // Counted even when the field is Null, since a Null fixed column still uses up one of
            // the row's fixed places.
            ++fixedFound;
            present = true;
        } else if (!col.fixed && col.varNumber < rowVarCols) {
            fieldStart = varOffset(col.varNumber);
            fieldEnd = varOffset(col.varNumber + 1);
            present = true;
        }
        if (!present) {
            out.null = true;
            continue;
        }
        // start and size keep what an earlier row left in them here; value() does not look at them
        // for Null or Yes/No fields.
        if (out.null || col.mdbType == MDB_BOOL)
            continue;
        // Equal ends are allowed: that is a value of length zero, which is not Null.
        if (fieldEnd < fieldStart || fieldEnd > size)
            damaged("a field lies outside its row");
        // Jet 4 offsets count from the row start, so the row's place is added; libmdb's Jet 3
        // offsets already count from the page.
        out.start = start + fieldStart;
        out.size = fieldEnd - fieldStart;
    }
}

// The row `pageRow` (page << 8 | row) of a long-value page. The bytes stay
// valid until the next call.
void RowDecoder::longValueRow(
    std::uint32_t pageRow, const unsigned char **data, std::size_t *length)
{
    const std::uint32_t number = pageRow >> 8;
    const unsigned row = pageRow & 0xff;
    if (number == 0 || number >= geometry_.pageCount)
        damaged("a memo page is outside the file");
    charge(geometry_.pageSize);
    const unsigned char *b = reader_.page(number);
    const std::size_t pageSize = geometry_.pageSize;
    const std::size_t rco = geometry_.version == kJet3 ? 8 : 12;
    // Long-value pages carry this mark where a table's data page has the number of its definition
    // page.
    if (b[0] != MDB_PAGE_DATA || std::memcmp(b + 4, "LVAL", 4) != 0)
        damaged("a memo points to a page that holds no long values");
    if (row >= le16(b + rco))
        damaged("a memo points to a row that its page does not have");
    const std::size_t slot = rco + 2 * static_cast<std::size_t>(row);
    const std::size_t start = le16(b + slot + 2) & rows::kOffsetMask;
    // Rows are stacked as in slot(), but the flag bits are masked off and not looked at.
    const std::size_t next = row == 0 ? pageSize : (le16(b + slot) & rows::kOffsetMask);
    if (start >= pageSize || start > next || next > pageSize)
        damaged("a memo row is out of bounds");
    *data = b + start;
    *length = next - start;
}

} // namespace orv::jet
