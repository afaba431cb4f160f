// The definition of one table: its columns as a row lays them out, its row
// count and its page map, read through libmdb and checked before anything
// follows an offset from it.
#pragma once

#include "JetSource.h"
#include "TableData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv::jet {

// Where a column's value lies in a row, and how it is turned into a value.
struct ColumnLayout {
    std::string name;
    int mdbType = 0; // MDB_TEXT, MDB_LONGINT, ...
    ColumnData::Type type = ColumnData::Type::Text;
    unsigned number = 0; // its bit in the null mask
    bool fixed = false;
    unsigned fixedOffset = 0; // after the column count, for fixed columns
    unsigned varNumber = 0; // its entry in the variable offsets, otherwise
    unsigned size = 0; // the size of a fixed column
    int scale = 0, precision = 0;
};

struct TableLayout {
    std::string name;
    std::uint32_t definitionPage = 0;
    std::uint32_t rowCount = 0; // as the definition says: only 0 is trusted
    unsigned variableColumns = 0; // the definition's count of them
    std::vector<ColumnLayout> columns; // in libmdb's column order
    std::vector<unsigned char> map; // the usage map, as stored
};

// The column type a value of libmdb type `mdbType` is kept as.
ColumnData::Type columnType(int mdbType);

// Reads the definition of table `name` on definition page `page` through
// `mdb`. Throws ComError(kUnspecifiedError) when the page lies outside the
// file, is not a definition page, or its column or index counts exceed what
// libmdb sets aside for them (checked before libmdb reads it), and when
// libmdb cannot read it or finds no usage map. Column names are UTF-8:
// Jet 4 names as the definition spells them, characters beyond U+FFFF
// included (taken from its pages here, not from libmdb, which drops them),
// Jet 3 names through libmdb's code page.
TableLayout readDefinition(
    MdbHandle *mdb, const Geometry &g, const std::string &name, std::uint32_t page);

// True when `a` and `b` lay their rows out alike (the same columns, types
// and places): a definition read twice must be.
bool sameLayout(const TableLayout &a, const TableLayout &b);

// The libmdb definition of a table, for the things libmdb still does for
// this reader (Jet 3 rows, decimal numbers). Freed on destruction.
class LibmdbTable {
public:
    // Reads the definition as readDefinition() does, and throws as it does.
    LibmdbTable(MdbHandle *mdb, const Geometry &g, const std::string &name, std::uint32_t page);
    ~LibmdbTable();
    LibmdbTable(const LibmdbTable &) = delete;
    LibmdbTable &operator=(const LibmdbTable &) = delete;

    // libmdb's definition (valid while the handle it was read on is open),
    // and the layout taken from it.
    MdbTableDef *get() const { return table_; }
    const TableLayout &layout() const { return layout_; }

private:
    MdbCatalogEntry entry_;
    MdbTableDef *table_ = nullptr;
    TableLayout layout_;
};

} // namespace orv::jet
