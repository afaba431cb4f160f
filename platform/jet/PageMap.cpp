/*
 * Lists the pages a table's usage map names. dataPages() tells the two forms of map apart by their
 * first byte and passes each bitmap to collect(), which turns set bits into page numbers counted
 * from a base. Bitmaps are taken in the order of the ranges they cover, and these do not overlap,
 * so the list is sorted and free of duplicates without further work.
 */
#include "PageMap.h"

#include "JetBytes.h"

namespace orv::jet {

namespace {

// Appends the pages `base + i` for every bit i set in `bits` (`n` bytes).
void collect(const unsigned char *bits, std::size_t n, std::uint64_t base, const Geometry &g,
    const std::string &table, std::vector<std::uint32_t> &pages, PendingCost &cost)
{
    for (std::size_t byte = 0; byte < n; ++byte) {
        unsigned b = bits[byte];
        if (!b)
            continue;
        // Stops once no set bit is left. With base 100, byte 2 holding 0x05 gives pages 116 and
        // 118.
        for (unsigned bit = 0; b; ++bit, b >>= 1) {
            if (!(b & 1))
                continue;
            const std::uint64_t i = std::uint64_t{byte} * 8 + bit;
            // Summed in 64 bits, so a large base cannot wrap round to a page number that passes
            // the range check.
            const std::uint64_t page = base + i;
            if (page == 0)
                continue;
            if (page >= g.pageCount)
                damaged("the page map of table " + table + " names a page outside the file");
            cost.charge(g.pageSize);
            pages.push_back(static_cast<std::uint32_t>(page));
        }
    }
}

} // namespace

std::vector<std::uint32_t> dataPages(
    const TableLayout &table, PageReader &reader, PendingCost &cost)
{
    std::vector<std::uint32_t> pages;
    const Geometry &g = reader.geometry();
    const std::vector<unsigned char> &map = table.map;
    if (map.empty())
        damaged("the page map of table " + table.name + " is empty");
    if (map[0] == 0) {
        if (map.size() < 5)
            damaged("the page map of table " + table.name + " is too short");
        // Comes after the length check, so a map cut short is refused even for a table without
        // rows.
        if (table.rowCount == 0) // libmdb reads no row of such a table
            return pages;
        collect(map.data() + 5, map.size() - 5, le32(map.data() + 1), g, table.name, pages, cost);
    } else if (map[0] == 1) {
        // Pages of bitmaps: every one must be a page of the file.
        for (std::size_t i = 1; i + 4 <= map.size(); i += 4)
            if (le32(map.data() + i) >= g.pageCount)
                damaged("a page map of table " + table.name + " is outside the file");
        if (table.rowCount == 0)
            return pages;
        // With 4096-byte pages a bitmap covers 4092 * 8 = 32736 pages, so a file of 40000 pages
        // uses at most 2 entries, the division rounding up.
        const std::size_t perBitmap = (g.pageSize - 4) * 8;
        // Only the bitmaps of pages that the file has can name any.
        const std::size_t entries = std::min(
            (map.size() - 1) / 4, (std::size_t{g.pageCount} + perBitmap - 1) / perBitmap);
        for (std::size_t e = 0; e < entries; ++e) {
            const std::uint32_t bitmapPage = le32(map.data() + 1 + 4 * e);
            // A zero entry means no bitmap for that range; e still advances, so later bitmaps keep
            // their own base.
            if (bitmapPage == 0)
                continue;
            cost.charge(g.pageSize);
            // These bytes last until the next page() call, so collect() must finish with them
            // within this turn.
            const unsigned char *bitmap = reader.page(bitmapPage);
            collect(bitmap + 4, g.pageSize - 4, std::uint64_t{e} * perBitmap, g, table.name, pages,
                cost);
        }
    } else {
        damaged("the page map of table " + table.name + " is of an unknown kind");
    }
    return pages;
}

} // namespace orv::jet
