// The order of a text column taken from the engine's own index on it, used
// only once checked to be the order the column's rows would be sorted in:
// every row of the table present once, every two neighbours in the
// engine's order (JetCollation::general(): Null first) and two equal ones
// in row order. The check is one pass over the rows, where sorting them
// is many; a damaged or stale index fails it, and the column is then
// sorted as any other.
#pragma once

#include "TableData.h"

#include <cstdint>
#include <vector>

namespace orv::jet {

// The rows of `column` in the order of an index, given the pointers of the
// table's rows in row order (`rows`, IndexPages.h's rowPointer(); 0 for a
// row no index can point to) and those of the index's leaf entries in its
// order (`leaf`), checked as above on up to `threads` threads; empty when
// the check fails. Both are taken, so that their memory goes as soon as it
// can (the result is made in `leaf`'s). Throws std::bad_alloc when memory
// runs out.
std::vector<std::uint32_t> checkedIndexOrder(const ColumnData &column,
    std::vector<std::uint32_t> rows, std::vector<std::uint32_t> leaf, unsigned threads);

} // namespace orv::jet
