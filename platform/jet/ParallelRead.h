// Reading a whole table on several threads straight into its final
// columns. The data pages are cut into runs of pages in map order, taken
// by whichever thread is free. Each run's pages are decoded once, into
// storage of the run's own (RunColumns.h); the columns are then made at
// their full size and each run's values copied in, its storage freed as
// soon as it is copied. A text column that the file
// indexes on its own gets the order of that index, once checked
// (IndexOrder.h), so that it need not be sorted.
#pragma once

#include "JetSource.h"
#include "ReadCost.h"
#include "TableData.h"
#include "TableDefinition.h"

#include <cstdint>
#include <vector>

namespace orv::jet {

// Reads the rows of `layout`'s table on `pages` (its data pages, from
// dataPages()) of the open `source`, on at most `maxThreads` threads (0:
// as many as orv::parallel::threadsFor() gives for the pages; a Jet 3
// table is read on one), charging `cost` as it goes. The rows come in
// page order and, on a page, in slot order, whatever the number of
// threads. Throws ComError(kUnspecifiedError) when a page, row or field is
// damaged and when the budget is spent.
TableData readRows(const OpenSource &source, const TableLayout &layout,
    const std::vector<std::uint32_t> &pages, unsigned maxThreads, ReadCost &cost);

} // namespace orv::jet
