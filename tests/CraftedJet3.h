// Jet 3 (Access 97) name lists for tests, written over a real Access 97
// file: the catalog rows of two of its tables renamed Taxa and Relación,
// their definitions replaced by a name list's, their rows the test's.
// Texts are Windows-1252. Uses the helpers of CraftedDatabase.h.
#pragma once

#include "CraftedDatabase.h"

#include <QString>

#include <utility>

namespace crafted {

namespace detail {

constexpr int kPage3 = 2048;

// A Jet 3 row: its column count, fixed fields, variable fields (offsets of
// one byte: rows under 256 bytes only), their offsets backwards, their
// count and the null mask.
inline QByteArray jet3Row(int columns, const QByteArray &fixed, const std::vector<QByteArray> &vars,
    const std::vector<bool> &present)
{
    QByteArray row(1, static_cast<char>(columns));
    row += fixed;
    std::vector<int> offsets;
    for (const QByteArray &v : vars) {
        offsets.push_back(static_cast<int>(row.size()));
        row += v;
    }
    offsets.push_back(static_cast<int>(row.size()));
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
        row += static_cast<char>(*it);
    row += static_cast<char>(vars.size());
    QByteArray mask((columns + 7) / 8, '\0');
    for (int c = 0; c < columns; ++c)
        if (present[static_cast<std::size_t>(c)])
            mask[c / 8] = static_cast<char>(mask[c / 8] | 1 << (c % 8));
    return row + mask;
}

// The variable fields of the Jet 3 row `row` (under 256 bytes), and where
// they start; the fixed part is row[1, starts[0]).
inline std::vector<QByteArray> jet3Vars(const QByteArray &row, int *firstVar)
{
    const int mask = (static_cast<unsigned char>(row[0]) + 7) / 8;
    const int count = static_cast<unsigned char>(row[row.size() - 1 - mask]);
    const auto offset = [&](int i) {
        return static_cast<int>(static_cast<unsigned char>(row[row.size() - 2 - mask - i]));
    };
    std::vector<QByteArray> vars;
    for (int i = 0; i < count; ++i)
        vars.push_back(row.mid(offset(i), offset(i + 1) - offset(i)));
    *firstVar = count ? offset(0) : static_cast<int>(row.size()) - 2 - mask;
    return vars;
}

// The definition page of table `name` of `file`, as libmdb reads it; 0
// when there is none.
inline std::uint32_t definitionPage(const QByteArray &file, const char *name)
{
    QTemporaryDir dir;
    MdbHandle *mdb = openWithLibmdb(file, dir);
    if (!mdb)
        return 0;
    std::uint32_t page = 0;
    if (mdb_read_catalog(mdb, MDB_TABLE)) {
        MdbTableDef *def = mdb_read_table_by_name(mdb, const_cast<char *>(name), MDB_TABLE);
        if (def)
            page = static_cast<std::uint32_t>(def->entry->table_pg);
        if (def)
            mdb_free_tabledef(def);
    }
    mdb_close(mdb);
    return page;
}

struct Column3 {
    QString name;
    int type; // MDB_LONGINT, MDB_INT or MDB_TEXT
};

// A Jet 3 definition of `columns` (fixed ones first), its maps on rows
// `mapRow` and `mapRow` + 1 of page `mapPage`; `header` is the first 43
// bytes of a definition of the file.
inline QByteArray jet3Definition(const QByteArray &header, const std::vector<Column3> &columns,
    int rows, int mapPage, int mapRow)
{
    QByteArray def(kPage3, '\0');
    def.replace(0, 43, header);
    int vars = 0;
    for (const Column3 &c : columns)
        vars += c.type == MDB_TEXT;
    const auto n = static_cast<unsigned>(columns.size());
    put32(def, 12, static_cast<std::uint32_t>(rows));
    put16(def, 21, n);
    put16(def, 23, static_cast<unsigned>(vars));
    put16(def, 25, n);
    put32(def, 27, 0);
    put32(def, 31, 0);
    def[35] = static_cast<char>(mapRow);
    put16(def, 36, static_cast<unsigned>(mapPage));
    def[39] = static_cast<char>(mapRow + 1);
    put16(def, 40, static_cast<unsigned>(mapPage));
    int at = 43, fixedOffset = 0, var = 0;
    for (unsigned i = 0; i < n; ++i, at += 18) {
        const Column3 &c = columns[i];
        const bool text = c.type == MDB_TEXT;
        const int size = text ? 100 : c.type == MDB_INT ? 2 : 4;
        def[at] = static_cast<char>(c.type);
        put16(def, at + 1, i);
        put16(def, at + 3, static_cast<unsigned>(text ? var++ : vars));
        put16(def, at + 5, i);
        def.replace(at + 7, 6, QByteArray("\x01\x00\x09\x04\xe4\x04", 6));
        def[at + 13] = static_cast<char>(text ? 0x02 : 0x03);
        put16(def, at + 14, static_cast<unsigned>(text ? 0 : fixedOffset));
        put16(def, at + 16, static_cast<unsigned>(size));
        if (!text)
            fixedOffset += size;
    }
    for (const Column3 &c : columns) {
        const QByteArray name = c.name.toLatin1(); // Windows-1252 agrees here
        def[at++] = static_cast<char>(name.size());
        def.replace(at, name.size(), name);
        at += static_cast<int>(name.size());
    }
    put16(def, at, 0xffff);
    put32(def, 8, static_cast<std::uint32_t>(at + 2));
    return def;
}

// A Jet 3 data page of table `definition` holding `rows`.
inline QByteArray jet3DataPage(std::uint32_t definition, const std::vector<QByteArray> &rows)
{
    QByteArray page(kPage3, '\0');
    page[0] = 1;
    page[1] = 1;
    put32(page, 4, definition);
    put16(page, 8, static_cast<unsigned>(rows.size()));
    int low = kPage3;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        low -= static_cast<int>(rows[i].size());
        page.replace(low, rows[i].size(), rows[i]);
        put16(page, 10 + 2 * static_cast<int>(i), static_cast<unsigned>(low));
    }
    put16(page, 2, static_cast<unsigned>(low - 10 - 2 * static_cast<int>(rows.size())));
    return page;
}

} // namespace detail

// A Jet 3 name list made from `base`, the Access 97 file testV1997.mdb of
// tests/data/jet3/ (its catalog rows for Table3 and Table4, one beside the
// other, renamed Taxa and Relación; their definitions replaced by those of
// a name list, without indexes): Taxa (ID, Taxa, Familia, Estatus) with
// `taxa` rows (ID, name, family, status) and Relación (IDsinónimo,
// IDválido) with `links`, each table's rows on one data page. Texts are
// Windows-1252 (Latin-1 letters only). An empty result when the base is
// not that file.
struct Taxon3 {
    std::int32_t id;
    QString name, family;
    std::int16_t status;
};
inline QByteArray jet3NameList(const QByteArray &base, const std::vector<Taxon3> &taxa,
    const std::vector<std::pair<std::int32_t, std::int32_t>> &links)
{
    using namespace detail;
    QByteArray out = base;
    std::uint32_t pages[2] = {definitionPage(base, "Table3"), definitionPage(base, "Table4")};
    if (!pages[0] || !pages[1])
        return {};
    // The catalog page that lists Table3 and Table4.
    int catalog = -1, rowOf3 = -1;
    for (int p = 1; p < out.size() / kPage3 && catalog < 0; ++p) {
        const int at = p * kPage3;
        if (out[at] != 1 || get16(out, at + 4) != 2)
            continue;
        const int n = static_cast<int>(get16(out, at + 8));
        for (int r = 0; r + 1 < n; ++r) {
            const int start = static_cast<int>(get16(out, at + 10 + 2 * r) & 0x1fff);
            const int end = r == 0 ? kPage3 : static_cast<int>(get16(out, at + 8 + 2 * r) & 0x1fff);
            if (out.mid(at + start, end - start).contains("Table3"))
                catalog = p, rowOf3 = r;
        }
    }
    if (catalog < 0)
        return {};
    const int at = catalog * kPage3;
    const int start3 = static_cast<int>(get16(out, at + 10 + 2 * rowOf3) & 0x1fff);
    const int end3
        = rowOf3 == 0 ? kPage3 : static_cast<int>(get16(out, at + 8 + 2 * rowOf3) & 0x1fff);
    const int start4 = static_cast<int>(get16(out, at + 12 + 2 * rowOf3) & 0x1fff);
    QByteArray row3 = out.mid(at + start3, end3 - start3);
    QByteArray row4 = out.mid(at + start4, start3 - start4);
    QByteArray rows[2] = {row3, row4};
    const QByteArray names[2] = {"Taxa", "Relaci\xf3n"};
    for (int t = 0; t < 2; ++t) {
        int firstVar = 0;
        std::vector<QByteArray> vars = jet3Vars(rows[t], &firstVar);
        bool renamed = false;
        for (QByteArray &v : vars)
            if (v == (t == 0 ? "Table3" : "Table4")) {
                v = names[t];
                renamed = true;
            }
        if (!renamed || rows[t].size() > 250)
            return {};
        const int columns = static_cast<unsigned char>(rows[t][0]);
        const int mask = (columns + 7) / 8;
        const QByteArray tail = rows[t].right(mask);
        std::vector<bool> present(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c)
            present[static_cast<std::size_t>(c)] = tail[c / 8] & (1 << (c % 8));
        rows[t] = jet3Row(columns, rows[t].mid(1, firstVar - 1), vars, present);
    }
    // Table4's row just below Table3's: the boundary moves by what the
    // names change.
    if (rows[0].size() + rows[1].size() != end3 - start4)
        return {};
    out.replace(at + start4, rows[1].size(), rows[1]);
    out.replace(at + start4 + static_cast<int>(rows[1].size()), rows[0].size(), rows[0]);
    put16(out, at + 10 + 2 * rowOf3,
        static_cast<unsigned>(start4 + rows[1].size())
            | (get16(out, at + 10 + 2 * rowOf3) & 0xe000));

    const int mapPage = static_cast<int>(out.size() / kPage3);
    const QByteArray header = out.mid(static_cast<qsizetype>(pages[0]) * kPage3, 43);
    const std::vector<Column3> taxaColumns
        = {{"ID", MDB_LONGINT}, {"Estatus", MDB_INT}, {"Taxa", MDB_TEXT}, {"Familia", MDB_TEXT}};
    const std::vector<Column3> linkColumns = {{QString::fromUtf8("IDsinónimo"), MDB_LONGINT},
        {QString::fromUtf8("IDválido"), MDB_LONGINT}};
    out.replace(static_cast<qsizetype>(pages[0]) * kPage3, kPage3,
        jet3Definition(header, taxaColumns, static_cast<int>(taxa.size()), mapPage, 0));
    out.replace(static_cast<qsizetype>(pages[1]) * kPage3, kPage3,
        jet3Definition(header, linkColumns, static_cast<int>(links.size()), mapPage, 2));
    std::vector<QByteArray> taxaRows, linkRows;
    for (const Taxon3 &t : taxa) {
        QByteArray fixed(6, '\0');
        put32(fixed, 0, static_cast<std::uint32_t>(t.id));
        put16(fixed, 4, static_cast<unsigned>(t.status) & 0xffff);
        taxaRows.push_back(
            jet3Row(4, fixed, {t.name.toLatin1(), t.family.toLatin1()}, {true, true, true, true}));
    }
    for (const auto &[synonym, correct] : links) {
        QByteArray fixed(8, '\0');
        put32(fixed, 0, static_cast<std::uint32_t>(synonym));
        put32(fixed, 4, static_cast<std::uint32_t>(correct));
        linkRows.push_back(jet3Row(2, fixed, {}, {true, true}));
    }
    // The map page: for each table an inline usage map naming its one data
    // page, and an empty free map.
    std::vector<QByteArray> maps;
    for (int t = 0; t < 2; ++t) {
        QByteArray usage(133, '\0');
        put32(usage, 1, static_cast<std::uint32_t>(mapPage + 1 + t));
        usage[5] = 1;
        maps.push_back(usage);
        maps.push_back(QByteArray(5, '\0'));
    }
    out += jet3DataPage(0, maps);
    out += jet3DataPage(pages[0], taxaRows);
    out += jet3DataPage(pages[1], linkRows);
    return out;
}

} // namespace crafted
