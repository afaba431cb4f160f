// A table's usage map: the pages that hold its rows. A map is either one
// bitmap kept in the definition (a first page and a bit per page after it)
// or a list of bitmap pages, each of which covers (page size - 4) * 8
// pages. Decoded once, in one pass over the map and one read of each of
// its bitmap pages.
#pragma once

#include "JetSource.h"
#include "ReadCost.h"
#include "TableDefinition.h"

#include <cstdint>
#include <vector>

namespace orv::jet {

// The data pages that `table`'s map names, in increasing order (the order
// in which libmdb's mdb_fetch_row() visits them), page 0 left out; none
// for a table whose definition counts no rows (libmdb reads none of
// those). Every page named, and every bitmap page read, is charged a page
// to `cost`: a file whose maps name its pages many times over is refused
// by the budget once that adds up to more than a file of its size can
// hold. Throws ComError(kUnspecifiedError) for a map of an unknown kind, a
// bitmap page or a named page outside the file, and when the budget is
// spent.
std::vector<std::uint32_t> dataPages(
    const TableLayout &table, PageReader &reader, PendingCost &cost);

} // namespace orv::jet
