// Read-only access to Jet 3/4 files through libmdb.
//
// libmdb reads pages, table definitions and rows; this file adds what it
// leaves out: the check of the header page and of the database password,
// the lock check, and bounds checks on every page number and row offset
// before libmdb is let loose on them, so that a damaged file is refused
// with an error rather than read out of bounds. Tables are read with one
// libmdb handle per thread (a handle shares one FILE* between everything
// that uses it), the data pages split into chunks that are joined again in
// page order.
#include "JetFile.h"

#include "SystemFile.h"

#include "ComError.h"

#include <mdbtools.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <iconv.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace orv {

namespace {

// Page 0: "Standard Jet DB" at 4, the version at 0x14, an RC4-encrypted
// block from 0x18 that holds the code page, the password and the creation
// date.
constexpr std::size_t kMagicOffset = 4;
constexpr char kMagic[] = "Standard Jet DB"; // with its NUL: 16 bytes
constexpr std::size_t kVersionOffset = 0x14;
constexpr std::size_t kCryptOffset = 0x18;
constexpr std::size_t kCodePageOffset = 0x3C;
constexpr std::size_t kPasswordOffset = 0x42;
constexpr std::size_t kCreationDateOffset = 0x72;
constexpr std::array<unsigned char, 4> kHeaderKey = {0xC7, 0xDA, 0x39, 0x6B};

constexpr int kJet3 = MDB_VER_JET3;
constexpr int kJet4 = MDB_VER_JET4;

// Row offsets on a data page: the low 13 bits, and the flag with which
// libmdb skips a row (Access sets it, with 0x8000, on deleted rows).
constexpr unsigned kRowOffsetMask = 0x1fff;
constexpr unsigned kRowSkipped = 0x4000;

// The memo header that starts a memo field in a row.
constexpr unsigned kMemoInline = 0x80000000u;
constexpr unsigned kMemoOnePage = 0x40000000u;

// The MSysObjects table definition page, and the catalog's object type
// and system flags.
constexpr std::uint32_t kCatalogPage = 2;
constexpr long kSystemFlags = 0x80000002;

// Below this many data pages per thread a table is read on one thread.
constexpr std::size_t kPagesPerThread = 32;
// Chunks per thread, so that a slow chunk does not hold up the others.
constexpr std::size_t kChunksPerThread = 4;

// What the tables of a file of n bytes may cost to read, all together:
// kBudgetBase + kBudgetPerByte * n bytes (see ReadCost). Whole tables take
// about n bytes; only damage (one long value shared by thousands of rows,
// rows of hundreds of absent columns) asks for more.
constexpr std::uint64_t kBudgetBase = 64u << 20;
constexpr std::uint64_t kBudgetPerByte = 16;
// The cost of one value in the columns (its null flag and its number or
// text offset), and how much a reader charges at a time.
constexpr std::uint64_t kCellCost = 9;
constexpr std::uint64_t kChargeStep = 1u << 20;

[[noreturn]] void fail(std::int32_t number, const std::string &what)
{
    throw ComError(number, what);
}

[[noreturn]] void damaged(const std::string &what)
{
    fail(hr::kUnspecifiedError, "damaged database: " + what);
}

// Overwrites `n` bytes so that the compiler cannot drop it as a dead store.
void wipe(void *p, std::size_t n)
{
    explicit_bzero(p, n);
}

// RC4 in place. The header block is encrypted with it under a fixed key;
// no library that this program links offers RC4, and it is this small.
void rc4(const unsigned char *key, std::size_t keyLength, unsigned char *data, std::size_t n)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    unsigned char j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<unsigned char>(j + s[i] + key[static_cast<std::size_t>(i) % keyLength]);
        std::swap(s[i], s[j]);
    }
    unsigned char x = 0, y = 0;
    for (std::size_t k = 0; k < n; ++k) {
        x = static_cast<unsigned char>(x + 1);
        y = static_cast<unsigned char>(y + s[x]);
        std::swap(s[x], s[y]);
        data[k] ^= s[static_cast<unsigned char>(s[x] + s[y])];
    }
    wipe(s, sizeof s);
}

std::uint32_t le32(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8
        | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t le16(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The Jet 4 password: UTF-16LE in 40 bytes, XORed with the four bytes of
// the whole days of the creation date. Throws for a date that has no such
// whole part (not a number, out of range): the header is damaged then.
bool jet4PasswordMatches(const unsigned char *block, const std::string &password)
{
    double date;
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | block[kCreationDateOffset - kCryptOffset + static_cast<std::size_t>(i)];
    std::memcpy(&date, &bits, sizeof date);
    if (!std::isfinite(date) || date <= -2147483649.0 || date >= 2147483648.0)
        damaged("the creation date in the header page is not a date");
    const auto days = static_cast<std::uint32_t>(static_cast<std::int32_t>(date));
    const unsigned char mask[4]
        = {static_cast<unsigned char>(days), static_cast<unsigned char>(days >> 8),
            static_cast<unsigned char>(days >> 16), static_cast<unsigned char>(days >> 24)};

    // The stored password ends at its first zero unit.
    UChar stored[20];
    int storedLength = -1;
    for (std::size_t i = 0; i < 20; ++i) {
        const unsigned char *p = block + (kPasswordOffset - kCryptOffset) + 2 * i;
        stored[i]
            = static_cast<UChar>((p[0] ^ mask[(2 * i) % 4]) | (p[1] ^ mask[(2 * i + 1) % 4]) << 8);
        if (stored[i] == 0 && storedLength < 0)
            storedLength = static_cast<int>(i);
    }
    if (storedLength < 0)
        storedLength = 20;

    UChar given[21];
    int32_t givenLength = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(
        given, 21, &givenLength, password.data(), static_cast<int32_t>(password.size()), &status);
    bool same = U_SUCCESS(status) && givenLength <= 20 && givenLength == storedLength;
    for (int i = 0; same && i < storedLength; ++i)
        same = given[i] == stored[i];
    wipe(stored, sizeof stored);
    wipe(given, sizeof given);
    return same;
}

// The Jet 3 password: up to 20 bytes in the database code page.
bool jet3PasswordMatches(const unsigned char *block, const std::string &password)
{
    char stored[20];
    std::size_t storedLength = 0;
    std::memcpy(stored, block + (kPasswordOffset - kCryptOffset), sizeof stored);
    while (storedLength < sizeof stored && stored[storedLength] != 0)
        ++storedLength;

    const unsigned codePage = le16(block + (kCodePageOffset - kCryptOffset));
    char charset[16];
    std::snprintf(charset, sizeof charset, "CP%u", codePage);
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        cd = iconv_open("UTF-8", "CP1252");
    char utf8[80];
    std::size_t utf8Length = 0;
    bool converted = false;
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        char *in = stored;
        std::size_t inLeft = storedLength;
        char *out = utf8;
        std::size_t outLeft = sizeof utf8;
        converted = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)
            && inLeft == 0;
        utf8Length = sizeof utf8 - outLeft;
        iconv_close(cd);
    }
    const bool same = converted && password.size() == utf8Length
        && std::memcmp(password.data(), utf8, utf8Length) == 0;
    wipe(stored, sizeof stored);
    wipe(utf8, sizeof utf8);
    return same;
}

// What the header page says about the file.
struct Geometry {
    int version = kJet4;
    std::size_t pageSize = 4096;
    std::uint32_t pageCount = 0;
};

// Checks the first page of a file of `size` bytes (`page` holds its first
// min(size, 4096) bytes) and compares the password, whose outcome goes to
// `passwordMatches`. Throws kUnspecifiedError for anything that is not a
// Jet 3 or Jet 4 file of whole pages or whose header is damaged.
Geometry checkHeader(
    const unsigned char *page, std::size_t size, const std::string &password, bool *passwordMatches)
{
    if (size < 2048 || page[0] != 0 || page[1] != 1 || page[2] != 0 || page[3] != 0
        || std::memcmp(page + kMagicOffset, kMagic, sizeof kMagic) != 0)
        fail(hr::kUnspecifiedError, "not a Jet database");
    Geometry g;
    g.version = page[kVersionOffset];
    if (g.version != kJet3 && g.version != kJet4)
        fail(hr::kUnspecifiedError, "not a Jet 3 or Jet 4 database");
    g.pageSize = g.version == kJet3 ? 2048 : 4096;
    if (size < g.pageSize || size % g.pageSize != 0)
        fail(hr::kUnspecifiedError, "the database file is truncated");
    if (size / g.pageSize > std::numeric_limits<std::int32_t>::max())
        fail(hr::kUnspecifiedError, "the database file is too large");
    g.pageCount = static_cast<std::uint32_t>(size / g.pageSize);

    unsigned char block[128];
    const std::size_t blockSize = g.version == kJet3 ? 126 : 128;
    std::memcpy(block, page + kCryptOffset, blockSize);
    rc4(kHeaderKey.data(), kHeaderKey.size(), block, blockSize);
    bool same = false;
    try {
        same = g.version == kJet3 ? jet3PasswordMatches(block, password)
                                  : jet4PasswordMatches(block, password);
    } catch (...) {
        wipe(block, sizeof block);
        throw;
    }
    wipe(block, sizeof block);
    *passwordMatches = same;
    return g;
}

// A wrong password is told only once the file has been found whole, so
// that a damaged file is reported as such whatever password is given.
void checkPassword(bool matches)
{
    if (!matches)
        fail(hr::kAuthenticationFailed, "the database password does not match");
}

// Refuses a file that another program holds under an exclusive lock.
// Nothing is left locked.
void checkNotLocked(const systemfile::ReadOnlyFile &file)
{
    if (file.lockedByOthers())
        fail(hr::kUnspecifiedError, "the database is locked by another program");
}

// The cost of reading one table: the bytes its columns hold and the pages
// followed to fill them, charged as it goes to what its file has spent. A
// read that would take the file past its budget throws kUnspecifiedError,
// so that any file is read or refused in bounded time and memory. Safe to
// charge from several threads.
class ReadCost {
public:
    ReadCost(std::atomic<std::uint64_t> &spent, std::uint64_t budget)
        : spent_(spent)
        , budget_(budget)
    {
    }
    void charge(std::uint64_t n)
    {
        total_ += n;
        if (spent_.fetch_add(n) + n > budget_)
            damaged("its tables would hold far more than a file of its size can");
    }
    std::uint64_t total() const { return total_; }

private:
    std::atomic<std::uint64_t> &spent_;
    const std::uint64_t budget_;
    std::atomic<std::uint64_t> total_{0};
};

// Where the handles read from: the file by name (checked to be the file
// that was opened), or a buffer.
struct Source {
    std::string path;
    systemfile::Identity identity;
    std::string bytes;
    bool inMemory = false;
    Geometry geometry;
};

// An MdbHandle, closed on destruction.
class Handle {
public:
    explicit Handle(const Source &source)
    {
        // libmdb reads its MDBOPTS settings on first use, unguarded: let
        // that happen once, before any two threads can meet there.
        static std::once_flag options;
        std::call_once(options, [] { mdb_get_option(MDB_DEBUG_ROW); });
        if (source.inMemory)
            mdb_.reset(mdb_open_buffer(
                const_cast<char *>(source.bytes.data()), source.bytes.size(), MDB_NOFLAGS));
        else
            mdb_.reset(mdb_open(source.path.c_str(), MDB_NOFLAGS));
        if (!mdb_)
            fail(hr::kUnspecifiedError, "the database cannot be opened");
        // libmdb keeps the header page, and a Jet 3 password in plain text;
        // nothing here needs them again (page 0 is read afresh if asked).
        wipe(mdb_->f->db_passwd, sizeof mdb_->f->db_passwd);
        wipe(mdb_->pg_buf, sizeof mdb_->pg_buf);
        if (!source.inMemory) {
            systemfile::Identity now;
            if (!systemfile::identityOf(mdb_->f->stream, &now) || !(now == source.identity))
                fail(hr::kUnspecifiedError, "the database file was replaced while open");
        }
        if (static_cast<int>(mdb_->f->jet_version) != source.geometry.version
            || static_cast<std::size_t>(mdb_->fmt->pg_size) != source.geometry.pageSize)
            fail(hr::kUnspecifiedError, "the database file changed while open");
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    MdbHandle *get() const { return mdb_.get(); }

private:
    struct Close {
        void operator()(MdbHandle *mdb) const { mdb_close(mdb); }
    };
    std::unique_ptr<MdbHandle, Close> mdb_;
};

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
    default:
        return ColumnData::Type::Text;
    }
}

// One table definition read on one handle, and the reading of its data
// pages into columns. Every offset that comes from the file is checked
// before libmdb or this code follows it.
class TableReader {
public:
    TableReader(MdbHandle *mdb, const std::string &name, std::uint32_t tdefPage, const Geometry &g,
        ReadCost &cost)
        : mdb_(mdb)
        , geometry_(g)
        , cost_(cost)
    {
        if (tdefPage == 0 || tdefPage >= g.pageCount)
            damaged("the definition page of table " + name + " is outside the file");
        std::memset(&entry_, 0, sizeof entry_);
        entry_.mdb = mdb;
        entry_.object_type = MDB_TABLE;
        entry_.table_pg = tdefPage;
        std::snprintf(entry_.object_name, sizeof entry_.object_name, "%s", name.c_str());
        checkDefinitionPage(name);
        table_.reset(mdb_read_table(&entry_));
        if (!table_)
            damaged("the definition of table " + name + " cannot be read");
        if (table_->num_cols > MDB_MAX_COLS || table_->num_real_idxs > MDB_MAX_COLS
            || !table_->usage_map || table_->map_sz < 1)
            damaged("the definition of table " + name + " is not valid");
        if (!mdb_read_columns(table_.get()) || table_->columns->len != table_->num_cols)
            damaged("the columns of table " + name + " cannot be read");
        for (unsigned i = 0; i < table_->num_cols; ++i)
            columns_.push_back(static_cast<MdbColumn *>(g_ptr_array_index(table_->columns, i)));
    }
    TableReader(const TableReader &) = delete;
    TableReader &operator=(const TableReader &) = delete;

    // The table's data pages in the order that mdb_fetch_row() visits them
    // (from the usage map), each checked to lie within the file.
    std::vector<std::uint32_t> dataPages()
    {
        std::vector<std::uint32_t> pages;
        if (table_->num_rows == 0) // libmdb reads no row of such a table
            return pages;
        const unsigned char *map = table_->usage_map;
        std::size_t mapSize = table_->map_sz;
        if (map[0] == 1) {
            // Pages of bitmaps: every one must be a page of the file. Each
            // maps (page size - 4) * 8 pages, and libmdb reads and scans all
            // of them to find that there is no further page: only those of
            // pages that the file has are handed to it.
            for (std::size_t i = 1; i + 4 <= table_->map_sz; i += 4) {
                const std::uint32_t page = le32(map + i);
                if (page >= geometry_.pageCount)
                    damaged("a page map of table " + name() + " is outside the file");
            }
            const std::size_t perBitmap = (geometry_.pageSize - 4) * 8;
            mapSize
                = std::min(mapSize, 1 + 4 * ((geometry_.pageCount + perBitmap - 1) / perBitmap));
        } else if (map[0] != 0) {
            damaged("the page map of table " + name() + " is of an unknown kind");
        }
        std::uint32_t current = 0;
        for (;;) {
            const gint32 next = mdb_map_find_next(
                mdb_, table_->usage_map, static_cast<unsigned>(mapSize), current);
            if (next == 0)
                break;
            if (next < 0 || static_cast<std::uint32_t>(next) <= current
                || static_cast<std::uint32_t>(next) >= geometry_.pageCount)
                damaged("the page map of table " + name() + " is not valid");
            current = static_cast<std::uint32_t>(next);
            pages.push_back(current);
        }
        return pages;
    }

    std::string name() const { return entry_.object_name; }

    // Empty columns, named and typed as the table's, with room for the rows
    // that `pages` of the table's `totalPages` data pages should hold (the
    // row count of the definition shared out, but never more than a page
    // can hold, in case that count is damaged).
    std::vector<ColumnData> emptyColumns(std::size_t pages = 0, std::size_t totalPages = 0)
    {
        std::size_t rows = 0;
        if (pages && totalPages)
            rows = std::min<std::size_t>(
                static_cast<std::size_t>(table_->num_rows) * pages / totalPages + 16,
                pages * (geometry_.pageSize / 16));
        cost_.charge(rows * columns_.size() * kCellCost);
        std::vector<ColumnData> out;
        out.reserve(columns_.size());
        for (const MdbColumn *c : columns_) {
            out.emplace_back(c->name, columnType(c->col_type));
            out.back().reserve(rows);
        }
        return out;
    }

    // True when `other` has the same columns (it read the same definition).
    bool sameLayout(const TableReader &other) const
    {
        if (other.columns_.size() != columns_.size())
            return false;
        for (std::size_t i = 0; i < columns_.size(); ++i)
            if (other.columns_[i]->col_type != columns_[i]->col_type
                || std::strcmp(other.columns_[i]->name, columns_[i]->name) != 0)
                return false;
        return true;
    }

    // Appends the table's rows on data page `page` to `out`, in slot order,
    // leaving out the rows libmdb leaves out. A page of another table or of
    // another kind is passed over, as mdb_fetch_row() does. Throws
    // kUnspecifiedError when the page cannot be read or a row or a field
    // lies outside its bounds.
    void readPage(std::uint32_t page, std::vector<ColumnData> &out)
    {
        if (page == 0 || page >= geometry_.pageCount
            || mdb_read_pg(mdb_, page) != static_cast<ssize_t>(geometry_.pageSize))
            damaged("data page " + std::to_string(page) + " cannot be read");
        unsigned char *buf = mdb_->pg_buf;
        if (buf[0] != MDB_PAGE_DATA || le32(buf + 4) != entry_.table_pg)
            return;
        const std::size_t rco = mdb_->fmt->row_count_offset;
        const unsigned rows = le16(buf + rco);
        if (rco + 2 + 2 * static_cast<std::size_t>(rows) > geometry_.pageSize)
            damaged("data page " + std::to_string(page) + " has too many rows");
        for (unsigned row = 0; row < rows; ++row) {
            int start = 0;
            std::size_t size = 0;
            if (mdb_find_row(mdb_, static_cast<int>(row), &start, &size) != 0)
                damaged("a row of data page " + std::to_string(page) + " is out of bounds");
            if ((start & kRowSkipped) || size == 0)
                continue;
            readRow(static_cast<unsigned>(start) & kRowOffsetMask, size, out);
        }
        charge(geometry_.pageSize);
        flush();
    }

private:
    // The definition page must be one, and its column and index counts must
    // fit in what libmdb sets aside for them, before libmdb reads it.
    void checkDefinitionPage(const std::string &name)
    {
        if (mdb_read_pg(mdb_, entry_.table_pg) != static_cast<ssize_t>(geometry_.pageSize)
            || mdb_->pg_buf[0] != MDB_PAGE_TABLE)
            damaged("page " + std::to_string(entry_.table_pg) + " does not define table " + name);
        const MdbFormatConstants *fmt = mdb_->fmt;
        const unsigned numCols = le16(mdb_->pg_buf + fmt->tab_num_cols_offset);
        const std::uint32_t numRealIdxs = le32(mdb_->pg_buf + fmt->tab_num_ridxs_offset);
        if (numCols > MDB_MAX_COLS || numRealIdxs > MDB_MAX_COLS)
            damaged("the definition of table " + name + " is not valid");
    }

    // Checks that the column count, null mask and offset table of the row
    // at `start` (`size` bytes) lie within it, then has libmdb take it apart
    // and appends its fields.
    void readRow(unsigned start, std::size_t size, std::vector<ColumnData> &out)
    {
        const unsigned char *buf = mdb_->pg_buf;
        const bool jet3 = geometry_.version == kJet3;
        const std::size_t countSize = jet3 ? 1 : 2;
        const std::size_t end = start + size; // one past the row
        if (size < countSize + 1)
            damaged("a row is too short");
        const unsigned rowCols = jet3 ? buf[start] : le16(buf + start);
        const std::size_t maskSize = (rowCols + 7) / 8;
        if (countSize + maskSize + 1 > size)
            damaged("a row is too short for its null mask");
        if (table_->num_var_cols > 0) {
            if (jet3) {
                const unsigned varCols = buf[end - 1 - maskSize];
                const std::size_t jumps = (size - 1) / 256;
                if (maskSize + jumps + 2 + varCols + countSize > size)
                    damaged("a row is too short for its column offsets");
            } else {
                if (countSize + maskSize + 2 > size)
                    damaged("a row is too short for its column offsets");
                const unsigned varCols = le16(buf + end - 2 - maskSize);
                if (maskSize + 4 + 2 * static_cast<std::size_t>(varCols) + countSize > size)
                    damaged("a row is too short for its column offsets");
            }
        }
        MdbField fields[MDB_MAX_COLS];
        if (mdb_crack_row(table_.get(), static_cast<int>(start), size, fields) < 0)
            damaged("a row cannot be taken apart");
        charge(columns_.size() * kCellCost);
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const MdbColumn *col = columns_[i];
            const MdbField &f = fields[i];
            // A column added after the row was written has no bit in its
            // null mask: it is Null (a Yes/No column: No).
            const bool absent = static_cast<unsigned>(col->col_num) >= rowCols;
            if (col->col_type == MDB_BOOL) {
                out[i].appendInteger(!absent && !f.is_null ? 1 : 0);
                continue;
            }
            if (absent || f.is_null) {
                out[i].appendNull();
                continue;
            }
            if (f.siz < 0 || f.start < static_cast<int>(start)
                || static_cast<std::size_t>(f.start) + static_cast<std::size_t>(f.siz) > end)
                damaged("a field lies outside its row");
            appendField(col, buf + f.start, static_cast<std::size_t>(f.siz), f.start, out[i]);
        }
    }

    // Appends one non-Null field of `size` bytes at `p` (page offset
    // `offset`). Numbers must have the size of their type.
    void appendField(
        const MdbColumn *col, const unsigned char *p, std::size_t size, int offset, ColumnData &out)
    {
        auto need = [&](std::size_t n) {
            if (size < n)
                damaged("a field of column " + std::string(col->name) + " is too short");
        };
        switch (col->col_type) {
        case MDB_BYTE:
            need(1);
            out.appendInteger(p[0]);
            break;
        case MDB_INT:
            need(2);
            out.appendInteger(static_cast<std::int16_t>(le16(p)));
            break;
        case MDB_LONGINT:
            need(4);
            out.appendInteger(static_cast<std::int32_t>(le32(p)));
            break;
        case MDB_FLOAT: {
            need(4);
            const std::uint32_t bits = le32(p);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            out.appendReal(v);
            break;
        }
        case MDB_DOUBLE:
        case MDB_DATETIME:
            need(8);
            out.appendReal(double64(p));
            break;
        case MDB_MONEY: {
            need(8);
            const std::uint64_t bits = static_cast<std::uint64_t>(le32(p))
                | static_cast<std::uint64_t>(le32(p + 4)) << 32;
            out.appendReal(static_cast<double>(static_cast<std::int64_t>(bits)) / 10000.0);
            break;
        }
        case MDB_TEXT:
            appendText(reinterpret_cast<const char *>(p), size, out);
            break;
        case MDB_MEMO:
            appendMemo(p, size, out);
            break;
        case MDB_REPID: {
            need(16);
            char *s = mdb_uuid_to_string(mdb_->pg_buf, offset);
            out.appendText(s ? s : "");
            g_free(s);
            break;
        }
        case MDB_NUMERIC: {
            need(17);
            char *s = mdb_numeric_to_string(mdb_, offset, col->col_scale, col->col_prec);
            out.appendText(s ? s : "");
            g_free(s);
            break;
        }
        default: // OLE objects, binary, attachments: not shown as text
            out.appendNull();
            break;
        }
    }

    static double double64(const unsigned char *p)
    {
        const std::uint64_t bits
            = static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

    // Text of the database's encoding (UCS-2, possibly compressed; a code
    // page in Jet 3) turned into UTF-8 by libmdb.
    void appendText(const char *p, std::size_t size, ColumnData &out)
    {
        const std::size_t capacity = 3 * size + 4;
        if (scratch_.size() < capacity)
            scratch_.resize(capacity);
        const int n = mdb_unicode2ascii(mdb_, p, size, scratch_.data(), capacity);
        charge(static_cast<std::uint64_t>(std::max(n, 0)));
        out.appendText(std::string_view(scratch_.data(), static_cast<std::size_t>(std::max(n, 0))));
    }

    // A memo: its text in the row, on one long-value page or on a chain of
    // them. Every page of the chain must be a long-value page of the file,
    // and the chain may not be longer than the file.
    void appendMemo(const unsigned char *p, std::size_t size, ColumnData &out)
    {
        if (size < MDB_MEMO_OVERHEAD)
            damaged("a memo field is too short");
        const std::uint32_t header = le32(p);
        if (header & kMemoInline) {
            appendText(reinterpret_cast<const char *>(p + MDB_MEMO_OVERHEAD),
                size - MDB_MEMO_OVERHEAD, out);
            return;
        }
        if (header & kMemoOnePage) {
            const unsigned char *data;
            std::size_t length;
            longValueRow(le32(p + 4), &data, &length);
            appendText(reinterpret_cast<const char *>(data), length, out);
            return;
        }
        if (header & 0xff000000u)
            damaged("a memo field is of an unknown kind");
        const std::size_t total = header;
        memo_.clear();
        std::uint32_t pageRow = le32(p + 4);
        std::uint32_t pages = 0;
        do {
            if (++pages > geometry_.pageCount)
                damaged("the pages of a memo run in a circle");
            const unsigned char *data;
            std::size_t length;
            longValueRow(pageRow, &data, &length);
            if (length < 4 || memo_.size() + length - 4 > total)
                break;
            memo_.append(reinterpret_cast<const char *>(data + 4), length - 4);
            pageRow = le32(data);
        } while (pageRow != 0);
        appendText(memo_.data(), memo_.size(), out);
    }

    // The row `pageRow` (page << 8 | row) of a long-value page. The bytes
    // stay valid until the next call.
    void longValueRow(std::uint32_t pageRow, const unsigned char **data, std::size_t *length)
    {
        const std::uint32_t page = pageRow >> 8;
        if (page == 0 || page >= geometry_.pageCount)
            damaged("a memo page is outside the file");
        void *buf = nullptr;
        int offset = 0;
        std::size_t size = 0;
        charge(geometry_.pageSize);
        if (mdb_find_pg_row(mdb_, static_cast<int>(pageRow), &buf, &offset, &size) != 0)
            damaged("a memo row is out of bounds");
        const auto *b = static_cast<const unsigned char *>(buf);
        if (b[0] != MDB_PAGE_DATA || std::memcmp(b + 4, "LVAL", 4) != 0)
            damaged("a memo points to a page that holds no long values");
        if ((pageRow & 0xff) >= le16(b + mdb_->fmt->row_count_offset))
            damaged("a memo points to a row that its page does not have");
        *data = b + offset;
        *length = size;
    }

    // Adds `n` bytes to what this reader has to charge; charges them once
    // they come to kChargeStep, and at the end of each page.
    void charge(std::uint64_t n)
    {
        pending_ += n;
        if (pending_ >= kChargeStep)
            flush();
    }
    void flush()
    {
        cost_.charge(pending_);
        pending_ = 0;
    }

    MdbHandle *mdb_;
    const Geometry &geometry_;
    ReadCost &cost_;
    std::uint64_t pending_ = 0;
    struct FreeTable {
        void operator()(MdbTableDef *t) const { mdb_free_tabledef(t); }
    };

    MdbCatalogEntry entry_;
    std::unique_ptr<MdbTableDef, FreeTable> table_;
    std::vector<MdbColumn *> columns_;
    std::string scratch_;
    std::string memo_;
};

// Equal names, without regard to case (full Unicode case folding).
bool sameName(std::string_view a, std::string_view b)
{
    const icu::UnicodeString ua
        = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    const icu::UnicodeString ub
        = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
    return ua.caseCompare(ub, U_FOLD_CASE_DEFAULT) == 0;
}

// Joins the columns read in runs, in run order, one column at a time and
// each reserved at its full size, so that little more than the runs
// themselves is held at any moment.
std::vector<ColumnData> join(std::vector<std::vector<ColumnData>> &parts)
{
    std::vector<ColumnData> columns;
    const std::size_t count = parts.front().size();
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t rows = 0, textBytes = 0;
        for (const std::vector<ColumnData> &part : parts) {
            const ColumnData &c = part[i];
            rows += c.size();
            if (c.type() == ColumnData::Type::Text)
                for (std::size_t r = 0; r < c.size(); ++r)
                    textBytes += c.text(r).size();
        }
        ColumnData column(parts.front()[i].name(), parts.front()[i].type());
        column.reserve(rows, textBytes);
        for (std::vector<ColumnData> &part : parts)
            column.appendColumn(std::move(part[i]));
        columns.push_back(std::move(column));
    }
    return columns;
}

} // namespace

struct JetFile::Impl {
    struct Table {
        std::string name;
        std::uint32_t tdefPage = 0;
        bool system = false;
    };

    Source source;
    std::vector<Table> tables; // the catalog's tables, user and system

    // What reading the tables may cost in all (kBudgetBase, kBudgetPerByte),
    // what the reads kept and under way have cost, and the cost of the last
    // read of each table: a table read again replaces its earlier cost.
    std::uint64_t budget = 0;
    mutable std::atomic<std::uint64_t> spent{0};
    mutable std::mutex keptMutex;
    mutable std::map<const Table *, std::uint64_t> kept;
    void keep(const Table *table, std::uint64_t cost) const;

    // Reads the catalog and checks the definition and page map of every
    // user table, so that a file cut short is refused at once.
    void readCatalog();
    const Table *find(std::string_view name) const;
    TableData read(const Table &table, unsigned maxThreads) const;
    TableData read(const Table &table, unsigned maxThreads, ReadCost &cost) const;
};

void JetFile::Impl::readCatalog()
{
    budget = kBudgetBase
        + kBudgetPerByte * source.geometry.pageCount * std::uint64_t{source.geometry.pageSize};
    Handle handle(source);
    const char *charset = mdb_target_charset(handle.get());
    if (!charset
        || (!systemfile::equalNoCase(charset, "UTF-8")
            && !systemfile::equalNoCase(charset, "UTF8")))
        fail(hr::kUnspecifiedError, "MDBICONV asks libmdb for a character set other than UTF-8");

    const Table catalog{"MSysObjects", kCatalogPage, true};
    const TableData objects = read(catalog, 1);
    struct Forget {
        const Impl &impl;
        const Table *table;
        ~Forget() { impl.keep(table, 0); }
    } forget{*this, &catalog};
    const int id = objects.findColumn("Id");
    const int name = objects.findColumn("Name");
    const int type = objects.findColumn("Type");
    const int flags = objects.findColumn("Flags");
    using T = ColumnData::Type;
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
    for (std::size_t row = 0; row < objects.rowCount(); ++row) {
        if (names.isNull(row) || ids.isNull(row) || types.isNull(row))
            continue;
        if ((types.integer(row) & 0x7F) != MDB_TABLE)
            continue;
        Table t;
        t.name = std::string(names.text(row));
        t.tdefPage = static_cast<std::uint32_t>(ids.integer(row)) & 0x00FFFFFF;
        t.system = !flagBits.isNull(row) && (flagBits.integer(row) & kSystemFlags) != 0;
        tables.push_back(std::move(t));
    }
    if (std::none_of(tables.begin(), tables.end(),
            [](const Table &t) { return t.tdefPage == kCatalogPage && t.name == "MSysObjects"; }))
        damaged("the catalog does not list itself");
    // Two tables of one name (without regard to case), or two names for one
    // definition page, are damage: each would be read in full, and a few
    // pages of catalog could name one table thousands of times.
    std::set<std::string> foldedNames;
    std::set<std::uint32_t> definitionPages;
    for (const Table &t : tables) {
        std::string folded;
        icu::UnicodeString::fromUTF8(icu::StringPiece(t.name)).foldCase().toUTF8String(folded);
        if (!foldedNames.insert(std::move(folded)).second
            || !definitionPages.insert(t.tdefPage).second)
            damaged("the catalog lists table " + t.name + " twice");
    }

    ReadCost cost(spent, budget); // a page map costs nothing to check
    for (const Table &t : tables) {
        if (t.system)
            continue;
        TableReader reader(handle.get(), t.name, t.tdefPage, source.geometry, cost);
        reader.dataPages();
    }
}

void JetFile::Impl::keep(const Table *table, std::uint64_t cost) const
{
    std::lock_guard<std::mutex> lock(keptMutex);
    std::uint64_t &k = kept[table];
    spent -= k;
    k = cost;
    if (!cost)
        kept.erase(table);
}

const JetFile::Impl::Table *JetFile::Impl::find(std::string_view name) const
{
    for (const Table &t : tables)
        if (sameName(t.name, name))
            return &t;
    return nullptr;
}

TableData JetFile::Impl::read(const Table &t, unsigned maxThreads) const
{
    ReadCost cost(spent, budget);
    try {
        TableData result = read(t, maxThreads, cost);
        keep(&t, cost.total());
        return result;
    } catch (...) {
        spent -= cost.total();
        throw;
    }
}

TableData JetFile::Impl::read(const Table &t, unsigned maxThreads, ReadCost &cost) const
{
    Handle handle(source);
    TableReader reader(handle.get(), t.name, t.tdefPage, source.geometry, cost);
    const std::vector<std::uint32_t> pages = reader.dataPages();
    TableData result(t.name);

    unsigned threads = maxThreads ? maxThreads : std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(
        std::min<std::size_t>(threads, std::max<std::size_t>(1, pages.size() / kPagesPerThread)));
    if (threads <= 1) {
        std::vector<ColumnData> columns = reader.emptyColumns(pages.size(), pages.size());
        for (std::uint32_t page : pages)
            reader.readPage(page, columns);
        result.columns() = std::move(columns);
        return result;
    }

    // Contiguous runs of pages, taken by whichever thread is free; each run
    // is read into its own columns, and the runs are joined in order.
    const std::size_t chunks = std::min(pages.size(), threads * kChunksPerThread);
    std::vector<std::vector<ColumnData>> parts(chunks);
    std::atomic<std::size_t> nextChunk{0};
    std::atomic<bool> stop{false};
    std::exception_ptr error;
    std::mutex errorMutex;
    auto record = [&](std::exception_ptr e) {
        std::lock_guard<std::mutex> lock(errorMutex);
        if (!error)
            error = e;
        stop = true;
    };
    auto work = [&](TableReader &r) {
        for (;;) {
            const std::size_t c = nextChunk++;
            if (c >= chunks || stop)
                return;
            const std::size_t first = pages.size() * c / chunks;
            const std::size_t last = pages.size() * (c + 1) / chunks;
            std::vector<ColumnData> columns = r.emptyColumns(last - first, pages.size());
            for (std::size_t i = first; i < last && !stop; ++i)
                r.readPage(pages[i], columns);
            parts[c] = std::move(columns);
        }
    };

    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i) {
        try {
            workers.emplace_back([&] {
                try {
                    Handle h(source);
                    TableReader r(h.get(), t.name, t.tdefPage, source.geometry, cost);
                    if (!r.sameLayout(reader))
                        damaged("the definition of table " + t.name + " changed while read");
                    work(r);
                } catch (...) {
                    record(std::current_exception());
                }
            });
        } catch (const std::system_error &) {
            break; // no more threads: the others share the chunks
        }
    }
    try {
        work(reader);
    } catch (...) {
        record(std::current_exception());
    }
    for (std::thread &w : workers)
        w.join();
    if (error)
        std::rethrow_exception(error);

    result.columns() = join(parts);
    return result;
}

JetFile::JetFile(std::unique_ptr<Impl> impl)
    : d(std::move(impl))
{
}

JetFile::~JetFile() = default;

std::unique_ptr<JetFile> JetFile::open(const std::string &path, const std::string &password)
{
    auto impl = std::make_unique<Impl>();
    const systemfile::ReadOnlyFile file(path);
    if (!file.valid())
        fail(hr::kUnspecifiedError, "the database file cannot be opened: " + path);
    systemfile::Info st;
    if (!file.info(&st) || !st.regular)
        fail(hr::kUnspecifiedError, "not a database file: " + path);
    checkNotLocked(file);

    unsigned char page[4096];
    const std::size_t want
        = static_cast<std::size_t>(std::min<std::int64_t>(st.size, std::int64_t(sizeof page)));
    if (!file.readAt(page, want, 0)) {
        wipe(page, sizeof page);
        fail(hr::kUnspecifiedError, "the database file cannot be read: " + path);
    }
    bool matches = false;
    try {
        impl->source.geometry
            = checkHeader(page, static_cast<std::size_t>(st.size), password, &matches);
    } catch (...) {
        wipe(page, sizeof page);
        throw;
    }
    wipe(page, sizeof page);

    impl->source.path = path;
    impl->source.identity = st.identity;
    impl->readCatalog();
    checkPassword(matches);
    return std::unique_ptr<JetFile>(new JetFile(std::move(impl)));
}

std::unique_ptr<JetFile> JetFile::openBuffer(std::string bytes, const std::string &password)
{
    auto impl = std::make_unique<Impl>();
    if (bytes.size() < 2048)
        fail(hr::kUnspecifiedError, "not a Jet database");
    bool matches = false;
    impl->source.geometry = checkHeader(
        reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), password, &matches);
    impl->source.bytes = std::move(bytes);
    impl->source.inMemory = true;
    impl->readCatalog();
    checkPassword(matches);
    return std::unique_ptr<JetFile>(new JetFile(std::move(impl)));
}

std::vector<std::string> JetFile::tableNames() const
{
    std::vector<std::string> names;
    for (const Impl::Table &t : d->tables)
        if (!t.system)
            names.push_back(t.name);
    return names;
}

TableData JetFile::readTable(std::string_view name) const
{
    return readTable(name, 0);
}

TableData JetFile::readTable(std::string_view name, unsigned maxThreads) const
{
    const Impl::Table *t = d->find(name);
    if (!t)
        fail(hr::kNoSuchTable, "no such table: " + std::string(name));
    return d->read(*t, maxThreads);
}

} // namespace orv
