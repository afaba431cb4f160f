// A hostile but well-formed Jet file for tests and benchmarks of the
// reader: sample.mdb with `extra` more tables (copies of Taxa, named
// "W000"...), and the page map of every table listed (the catalog's too)
// replaced by a list that names one shared bitmap page, which names every
// page of the file. Each table's map then names every page, most of them
// another table's. Plain C++ and libmdb (to find where the catalog keeps a
// definition page), no Qt.
#pragma once

#include <glib.h>
#include <mdbtools.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace widened {

inline void put16(std::string &b, std::size_t at, unsigned v)
{
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>(v >> 8 & 0xff);
}

inline void put32(std::string &b, std::size_t at, std::uint32_t v)
{
    put16(b, at, v & 0xffff);
    put16(b, at + 2, v >> 16);
}

inline unsigned get16(const std::string &b, std::size_t at)
{
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

inline std::uint32_t get32(const std::string &b, std::size_t at)
{
    return get16(b, at) | static_cast<std::uint32_t>(get16(b, at + 2)) << 16;
}

// UTF-16LE of an ASCII text.
inline std::string utf16(const std::string &ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// [start, end) of row `row` of Jet 4 page `page`.
inline std::pair<std::size_t, std::size_t> rowBounds(
    const std::string &b, std::size_t page, unsigned row)
{
    const std::size_t base = page * 4096;
    const std::size_t start = get16(b, base + 14 + 2 * row) & 0x1fff;
    const std::size_t end = row == 0 ? 4096 : get16(b, base + 12 + 2 * row) & 0x1fff;
    return {base + start, base + end};
}

// The widened file made from `samplePath` (sample.mdb); empty when that
// file is not as expected.
inline std::string widenedMaps(const std::string &samplePath, int extra)
{
    std::ifstream in(samplePath, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr std::size_t kPage = 4096;
    constexpr std::uint32_t kTaxa = 24;
    if (b.size() < 40 * kPage)
        return {};

    // The user tables' definition pages and where the catalog keeps a
    // table's definition page in its rows.
    std::vector<std::uint32_t> definitions{2};
    int idOffset = -1;
    MdbHandle *mdb = mdb_open(samplePath.c_str(), MDB_NOFLAGS);
    if (!mdb)
        return {};
    mdb_read_catalog(mdb, MDB_TABLE);
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto *e = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb->catalog, i));
        if (e->object_type == MDB_TABLE && !mdb_is_system_table(e))
            definitions.push_back(static_cast<std::uint32_t>(e->table_pg));
    }
    char catalogName[] = "MSysObjects";
    MdbTableDef *catalog = mdb_read_table_by_name(mdb, catalogName, MDB_TABLE);
    if (catalog && mdb_read_columns(catalog))
        for (unsigned i = 0; i < catalog->num_cols; ++i) {
            const auto *c = static_cast<MdbColumn *>(g_ptr_array_index(catalog->columns, i));
            if (std::string(c->name) == "Id")
                idOffset = 2 + c->fixed_offset;
        }
    if (catalog)
        mdb_free_tabledef(catalog);
    mdb_close(mdb);
    if (idOffset < 0)
        return {};
    const auto id = static_cast<std::size_t>(idOffset);

    // Taxa's catalog row (its name is kept as UTF-16).
    std::string taxaRow;
    for (std::size_t p = 1; p < b.size() / kPage && taxaRow.empty(); ++p) {
        if (b[p * kPage] != 1 || get32(b, p * kPage + 4) != 2)
            continue;
        for (unsigned r = 0; r < get16(b, p * kPage + 12); ++r) {
            const auto [start, end] = rowBounds(b, p, r);
            if (start >= end)
                continue;
            const std::string row = b.substr(start, end - start);
            if ((get16(b, p * kPage + 14 + 2 * r) & 0xc000) == 0 && row.size() > id + 4
                && (get32(row, id) & 0xffffff) == kTaxa
                && row.find(utf16("Taxa")) != std::string::npos)
                taxaRow = row;
        }
    }
    if (taxaRow.empty())
        return {};
    const std::size_t nameAt = taxaRow.find(utf16("Taxa"));

    // The copies of Taxa's definition, then the catalog rows that name them.
    const std::string taxaDefinition = b.substr(kTaxa * kPage, kPage);
    const std::size_t firstCopy = b.size() / kPage;
    for (int i = 0; i < extra; ++i)
        b += taxaDefinition;
    const int perPage = static_cast<int>((kPage - 14) / (taxaRow.size() + 2));
    for (int first = 0; first < extra; first += perPage) {
        std::string page(kPage, '\0');
        page[0] = 1;
        page[1] = 1;
        put32(page, 4, 2);
        const int n = std::min(perPage, extra - first);
        put16(page, 12, static_cast<unsigned>(n));
        std::size_t end = kPage;
        for (int k = 0; k < n; ++k) {
            const int i = first + k;
            std::string row = taxaRow;
            const char *digits = "0123456789abcdefghijklmnopqrstuvwxyz";
            const std::string name
                = {'W', digits[i / 1296 % 36], digits[i / 36 % 36], digits[i % 36]};
            row.replace(nameAt, 8, utf16(name));
            put32(row, id,
                (get32(taxaRow, id) & 0xff000000u)
                    | static_cast<std::uint32_t>(firstCopy + static_cast<std::size_t>(i)));
            end -= row.size();
            page.replace(end, row.size(), row);
            put16(page, 14 + 2 * static_cast<std::size_t>(k), static_cast<unsigned>(end));
        }
        b += page;
    }

    // The shared bitmap page, naming every page; every map names it.
    const std::size_t bitmapPage = b.size() / kPage;
    if (bitmapPage >= (kPage - 4) * 8)
        return {};
    std::string bitmap(kPage, '\0');
    bitmap[0] = 5;
    bitmap[1] = 1;
    for (std::size_t p = 1; p <= bitmapPage; ++p)
        bitmap[4 + p / 8] = static_cast<char>(bitmap[4 + p / 8] | 1 << (p % 8));
    b += bitmap;
    for (std::uint32_t d : definitions) {
        const std::uint32_t map = get32(b, d * kPage + 55);
        const auto [start, end] = rowBounds(b, map >> 8, map & 0xff);
        if (end < start + 5)
            return {};
        std::string list(end - start, '\0');
        list[0] = 1;
        put32(list, 1, static_cast<std::uint32_t>(bitmapPage));
        b.replace(start, list.size(), list);
    }
    return b;
}

} // namespace widened
