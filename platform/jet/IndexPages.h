// The engine's own indexes of a table, read for the order they keep: which
// single-column indexes the table has on its text columns, and the data
// rows that an index's leaf pages point to, in the index's order. Nothing
// read here is trusted: an index that does not look as expected gives no
// rows, and the order it gives is checked against the rows read before it
// is used (IndexOrder.h).
//
// A Jet 4 index page: byte 0 its type (3 an intermediate page, 4 a leaf),
// bytes 4-7 the table's definition page, 0x14-0x17 (intermediate pages)
// the tail page, the child that follows the page's last entry; from 0x1b a
// bit mask whose bit k marks the end of an entry at 0x1e0 + k, the entries
// following one another from 0x1e0. Each entry is a key (compressed against
// the page's first, never read here) and a row pointer, the page in three
// bytes and the row in one, big-endian; an intermediate entry then has its
// child page, four bytes big-endian.
#pragma once

#include "JetSource.h"
#include "ReadCost.h"
#include "TableDefinition.h"

#include <cstdint>
#include <vector>

namespace orv::jet {

// A single-column ascending index of a text column: the column's place in
// the layout, and the index's root page.
struct TextIndex {
    std::size_t column = 0;
    std::uint32_t root = 0;
};

// The table's single-column ascending indexes on its text columns (Jet 4
// only; a foreign key's reference to another table's index left out), as
// its definition lists them; none when the definition cannot be read.
std::vector<TextIndex> textIndexes(const Source &source, const TableLayout &layout);

// A row's pointer as an index keeps it: its data page and slot.
inline std::uint32_t rowPointer(std::uint32_t page, unsigned slot)
{
    return page << 8 | slot;
}

// The pointers of the leaf entries of the index whose root page is `root`,
// in the index's order, into `out`; each level of the tree read on up to
// `threads` threads. False (and `out` empty) when a page is not an index
// page of the table defined on `definitionPage`, when the pages do not
// form a tree (a page met twice, leaves and intermediate pages on one
// level, a tree too deep) or hold more than `maxEntries` entries. Each
// page read is charged to `cost`; throws as PageReader and ReadCost do
// when a page cannot be read or the budget is spent.
bool readLeafPointers(const OpenSource &source, std::uint32_t root, std::uint32_t definitionPage,
    std::size_t maxEntries, unsigned threads, ReadCost &cost, std::vector<std::uint32_t> &out);

// Writes to `out` the pointers of the rows that RowDecoder::decodePage()
// hands on from data page `number` (its bytes at `page`) of the table
// defined on `definitionPage`, in slot order, and returns their number;
// `out` has room for rows::kMaxPageRows (TableRows.h). The page must have
// been decoded without error first.
std::size_t livePointers(const Geometry &g, std::uint32_t definitionPage, std::uint32_t number,
    const unsigned char *page, std::uint32_t *out);

} // namespace orv::jet
