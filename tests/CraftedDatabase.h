// Well-formed database files with rows of the test's choosing: the rows of
// some tables of a fixture are replaced by new ones, written as the engine
// writes them, on data pages added at the end of the file.
//
// The fixture's own table definitions are read with libmdb; each table
// named gets new data pages and a page map of its own (an inline map
// naming just those pages), so the file reads back with exactly the rows
// given. Texts are stored as UCS-2, memos in the row or, when long, on a
// chain of long-value pages. The rows of tables not named stay. Rows may
// also be written as an edited table leaves them (withSlots()): deleted,
// or moved by an update, with an overflow pointer where they were.
#pragma once

#include <glib.h> // before mdbtools.h, which includes it inside extern "C"
#include <mdbtools.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace crafted {

// A value for one column: a whole number, a text (UTF-8), or Null when the
// column is left out of the row.
using Field = std::variant<std::int64_t, std::string>;
using Row = std::map<std::string, Field>;

// The flags of a row's place on its page, as the engine sets them: both on
// a deleted row; the overflow flag alone on the place of a row moved by an
// update (which then holds a pointer to the row's new place); the deleted
// flag alone on that new place.
inline constexpr unsigned kDeleted = 0x8000;
inline constexpr unsigned kOverflow = 0x4000;

// One row place of a data page: a row with the flags given, or, with
// `target` set, an overflow pointer to the place of that index.
struct Slot {
    Row row;
    unsigned flags = 0;
    int target = -1;
    bool newPage = false; // starts a data page of its own
};

namespace detail {

constexpr int kPage = 4096;

inline void put16(QByteArray &b, int at, unsigned v)
{
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
inline void put32(QByteArray &b, int at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
inline unsigned get16(const QByteArray &b, int at)
{
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

struct Column {
    int number; // bit in the null mask
    bool fixed;
    int fixedOffset;
    int size;
    int varNumber;
    int type;
};

struct Table {
    std::uint32_t definitionPage;
    int columnCount;
    int varCount;
    std::map<std::string, Column> columns;
};

// Appends the long-value pages that hold `data` to `file` and returns the
// memo field that names them (the kind and length, the first page and row).
inline QByteArray longValue(QByteArray &file, const QByteArray &data)
{
    constexpr int kPart = kPage - 14 - 2 - 4;
    const int parts = static_cast<int>((data.size() + kPart - 1) / kPart);
    const auto first = static_cast<std::uint32_t>(file.size() / kPage);
    for (int i = 0; i < parts; ++i) {
        const QByteArray part = data.mid(static_cast<qsizetype>(i) * kPart, kPart);
        QByteArray page(kPage, '\0');
        page[0] = 1;
        page[1] = 1;
        page.replace(4, 4, "LVAL");
        const int start = kPage - 4 - static_cast<int>(part.size());
        put16(page, 12, 1);
        put16(page, 14, static_cast<unsigned>(start));
        put32(page, start, i + 1 < parts ? (first + static_cast<std::uint32_t>(i) + 1) << 8 : 0);
        page.replace(start + 4, part.size(), part);
        file += page;
    }
    QByteArray field(12, '\0');
    put32(field, 0, static_cast<std::uint32_t>(data.size()));
    put32(field, 4, first << 8);
    return field;
}

// The bytes of `row`; the long memos it holds are written to `file`.
inline QByteArray rowBytes(const Table &t, const Row &row, QByteArray &file)
{
    int fixedSize = 0;
    for (const auto &[name, c] : t.columns)
        if (c.fixed)
            fixedSize = std::max(fixedSize, c.fixedOffset + c.size);
    QByteArray out(2 + fixedSize, '\0');
    put16(out, 0, static_cast<unsigned>(t.columnCount));
    QByteArray mask((t.columnCount + 7) / 8, '\0');
    std::vector<QByteArray> vars(static_cast<std::size_t>(t.varCount));
    for (const auto &[name, value] : row) {
        const Column &c = t.columns.at(name);
        mask[c.number / 8] = static_cast<char>(mask[c.number / 8] | (1 << (c.number % 8)));
        if (const auto *n = std::get_if<std::int64_t>(&value)) {
            for (int i = 0; i < c.size; ++i)
                out[2 + c.fixedOffset + i] = static_cast<char>((*n >> (8 * i)) & 0xff);
        } else {
            const QString text = QString::fromStdString(std::get<std::string>(value));
            QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            if (c.type == MDB_MEMO && bytes.size() > 1000) {
                bytes = longValue(file, bytes);
            } else if (c.type == MDB_MEMO) {
                QByteArray field(12, '\0');
                put32(field, 0, 0x80000000u | static_cast<std::uint32_t>(bytes.size()));
                bytes = field + bytes;
            }
            vars[static_cast<std::size_t>(c.varNumber)] = bytes;
        }
    }
    std::vector<int> offsets;
    for (const QByteArray &v : vars) {
        offsets.push_back(static_cast<int>(out.size()));
        out += v;
    }
    offsets.push_back(static_cast<int>(out.size()));
    for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) {
        const int at = static_cast<int>(out.size());
        out += QByteArray(2, '\0');
        put16(out, at, static_cast<unsigned>(*it));
    }
    const int at = static_cast<int>(out.size());
    out += QByteArray(2, '\0');
    put16(out, at, static_cast<unsigned>(t.varCount));
    return out + mask;
}

// Data pages holding `places` in order, as many to a page as fit, to be
// appended to `file` (after the long values of the rows, which this
// appends first).
inline std::vector<QByteArray> dataPages(
    const Table &t, const std::vector<Slot> &places, QByteArray &file)
{
    std::vector<QByteArray> bytes;
    for (const Slot &s : places)
        bytes.push_back(s.target >= 0 ? QByteArray(4, '\0') : rowBytes(t, s.row, file));
    const auto firstPage = static_cast<std::uint32_t>(file.size() / kPage);
    std::vector<QByteArray> pages;
    std::vector<std::pair<std::size_t, int>> place; // page, row of each slot
    QByteArray page;
    int count = 0, low = kPage;
    auto finish = [&] {
        if (page.isEmpty())
            return;
        put16(page, 2, static_cast<unsigned>(low - 14 - 2 * count));
        put16(page, 12, static_cast<unsigned>(count));
        pages.push_back(page);
        page.clear();
    };
    for (std::size_t i = 0; i < places.size(); ++i) {
        const QByteArray &b = bytes[i];
        if (!page.isEmpty() && (places[i].newPage || low - b.size() < 14 + 2 * (count + 1)))
            finish();
        if (page.isEmpty()) {
            page = QByteArray(kPage, '\0');
            page[0] = 1;
            page[1] = 1;
            put32(page, 4, t.definitionPage);
            count = 0;
            low = kPage;
        }
        low -= static_cast<int>(b.size());
        page.replace(low, b.size(), b);
        put16(page, 14 + 2 * count, static_cast<unsigned>(low) | places[i].flags);
        place.emplace_back(pages.size(), count);
        ++count;
    }
    finish();
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (places[i].target < 0)
            continue;
        const auto [p, r] = place[i];
        const auto [tp, tr] = place[static_cast<std::size_t>(places[i].target)];
        const int at = static_cast<int>(get16(pages[p], 14 + 2 * r) & 0x1fff);
        put32(pages[p], at,
            (firstPage + static_cast<std::uint32_t>(tp)) << 8 | static_cast<std::uint32_t>(tr));
    }
    return pages;
}

// `bytes` opened with libmdb, through a copy in `dir` (which must outlive
// the handle's use); null when it cannot be written or opened.
inline MdbHandle *openWithLibmdb(const QByteArray &bytes, const QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("base.mdb"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return nullptr;
    }
    return mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
}

} // namespace detail

// `base` (a Jet 4 file) with the rows of each table in `tables` replaced by
// the row places given; an empty result when the base cannot be read or a
// table or column is not in it, or its page map has no room for the new
// pages.
inline QByteArray withSlots(
    const QByteArray &base, const std::map<std::string, std::vector<Slot>> &tables)
{
    using namespace detail;
    QTemporaryDir dir;
    MdbHandle *mdb = openWithLibmdb(base, dir);
    if (!mdb)
        return {};
    QByteArray out = base;
    bool ok = mdb_read_catalog(mdb, MDB_TABLE) != nullptr;
    for (const auto &[name, rows] : tables) {
        if (!ok)
            break;
        MdbTableDef *def = mdb_read_table_by_name(mdb, const_cast<char *>(name.c_str()), MDB_TABLE);
        if (!def || !mdb_read_columns(def)) {
            ok = false;
            break;
        }
        Table t{static_cast<std::uint32_t>(def->entry->table_pg), static_cast<int>(def->num_cols),
            static_cast<int>(def->num_var_cols), {}};
        for (unsigned i = 0; i < def->num_cols; ++i) {
            const auto *c = static_cast<MdbColumn *>(g_ptr_array_index(def->columns, i));
            t.columns[c->name] = Column{c->col_num, c->is_fixed != 0, c->fixed_offset, c->col_size,
                static_cast<int>(c->var_col_num), c->col_type};
        }
        mdb_free_tabledef(def);
        for (const Slot &r : rows)
            for (const auto &[column, value] : r.row)
                if (!t.columns.count(column))
                    ok = false;
        if (!ok)
            break;

        // The page map: an inline bitmap over the new pages, written over
        // the table's own map row (69 bytes in the fixtures).
        const int tdef = static_cast<int>(t.definitionPage) * kPage;
        const int mapRow = static_cast<unsigned char>(out[tdef + 55]);
        const int mapPage = static_cast<int>(get16(out, tdef + 56))
            | (static_cast<unsigned char>(out[tdef + 58]) << 16);
        const int mapAt = mapPage * kPage;
        const int start = static_cast<int>(get16(out, mapAt + 14 + 2 * mapRow) & 0x1fff);
        const int end = mapRow == 0
            ? kPage
            : static_cast<int>(get16(out, mapAt + 14 + 2 * (mapRow - 1)) & 0x1fff);
        const std::vector<QByteArray> pages = dataPages(t, rows, out);
        const int firstNew = static_cast<int>(out.size() / kPage);
        if (end - start < 5 || static_cast<int>(pages.size()) > (end - start - 5) * 8) {
            ok = false;
            break;
        }
        QByteArray map(end - start, '\0');
        put32(map, 1, static_cast<std::uint32_t>(firstNew));
        for (std::size_t i = 0; i < pages.size(); ++i)
            map[5 + static_cast<int>(i / 8)]
                = static_cast<char>(map[5 + static_cast<int>(i / 8)] | (1 << (i % 8)));
        out.replace(mapAt + start, map.size(), map);
        for (const QByteArray &p : pages)
            out += p;
    }
    mdb_close(mdb);
    return ok ? out : QByteArray();
}

// `base` with the definition of `table` (a table without indexes, its
// definition on one page, as Bibliografía in the fixtures) replaced by one
// of `count` Yes/No columns named "c0", "c1"..., its page map a row of its
// own on a page added at the end, room for 7,960 data pages; its rows are
// then given with withSlots() or withRows(). An empty result when the table
// is not there or the columns do not fit a page.
inline QByteArray withYesNoColumns(const QByteArray &base, const std::string &table, int count)
{
    using namespace detail;
    QByteArray out = base;
    // The definition page, as the catalog gives it.
    QTemporaryDir dir;
    MdbHandle *mdb = openWithLibmdb(base, dir);
    if (!mdb)
        return {};
    int page = -1;
    if (mdb_read_catalog(mdb, MDB_TABLE)) {
        MdbTableDef *def
            = mdb_read_table_by_name(mdb, const_cast<char *>(table.c_str()), MDB_TABLE);
        if (def && def->num_idxs == 0)
            page = static_cast<int>(def->entry->table_pg);
        if (def)
            mdb_free_tabledef(def);
    }
    mdb_close(mdb);
    if (page < 0)
        return {};
    // The definition must fit its one page: 63 bytes, 25 a column, each
    // name with its length, and the end mark.
    int size = 63 + 25 * count + 2;
    for (int i = 0; i < count; ++i)
        size += 2 + 2 * static_cast<int>(QString::number(i).size() + 1);
    if (size > kPage - 16)
        return {};
    const int mapPage = static_cast<int>(out.size() / kPage);
    QByteArray def(kPage, '\0');
    def.replace(0, 63, out.mid(page * kPage, 63));
    put32(def, 16, 1); // a row count: only 0 is taken at its word
    put16(def, 41, static_cast<unsigned>(count));
    put16(def, 43, 0);
    put16(def, 45, static_cast<unsigned>(count));
    put32(def, 47, 0);
    put32(def, 51, 0);
    def[55] = 0;
    put16(def, 56, static_cast<unsigned>(mapPage));
    def[58] = 0;
    def[59] = 1;
    put16(def, 60, static_cast<unsigned>(mapPage));
    def[62] = 0;
    int at = 63;
    for (int i = 0; i < count; ++i, at += 25) {
        def[at] = MDB_BOOL;
        put16(def, at + 5, static_cast<unsigned>(i));
        put16(def, at + 9, static_cast<unsigned>(i));
        def[at + 15] = 0x01; // fixed, kept in the null mask
    }
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("c%1").arg(i);
        put16(def, at, static_cast<unsigned>(name.size() * 2));
        at += 2;
        for (QChar c : name) {
            put16(def, at, c.unicode());
            at += 2;
        }
    }
    put16(def, at, 0xffff); // no long-value columns
    at += 2;
    put32(def, 8, static_cast<std::uint32_t>(at));
    out.replace(page * kPage, kPage, def);
    // The map page: a usage map of 1,000 bytes (row 0) and a free map.
    QByteArray map(kPage, '\0');
    map[0] = 1;
    map[1] = 1;
    put16(map, 12, 2);
    put16(map, 14, kPage - 1000);
    put16(map, 16, kPage - 1000 - 5);
    out += map;
    return out;
}

// The same with rows only, each in a place of its own.
inline QByteArray withRows(
    const QByteArray &base, const std::map<std::string, std::vector<Row>> &tables)
{
    std::map<std::string, std::vector<Slot>> places;
    for (const auto &[name, rows] : tables)
        for (const Row &r : rows)
            places[name].push_back(Slot{r});
    return withSlots(base, places);
}

// `base` with Taxa holding `rows` rows that all have ID 1, status 2, family
// "Fagaceae" and one name of `length` letters, and Relación `links` rows
// (1, 1): the synonyms of ID 1 are rows * links * rows rows. One sound name
// follows: "Quercus robur L.", ID 2, status 2, family "Fagaceae", with the
// synonym ID 1.
inline QByteArray rowsThatAllJoin(const QByteArray &base, int rows, int links, int length)
{
    std::string name(static_cast<std::size_t>(length), 'a');
    name[0] = 'Q';
    std::vector<Row> taxa(static_cast<std::size_t>(rows),
        Row{{"ID", std::int64_t(1)}, {"Taxa", name}, {"Familia", std::string("Fagaceae")},
            {"Estatus", std::int64_t(2)}});
    std::vector<Row> relacion(static_cast<std::size_t>(links),
        Row{{"IDsinónimo", std::int64_t(1)}, {"IDválido", std::int64_t(1)}});
    taxa.push_back({{"ID", std::int64_t(2)}, {"Taxa", std::string("Quercus robur L.")},
        {"Familia", std::string("Fagaceae")}, {"Estatus", std::int64_t(2)}});
    relacion.push_back({{"IDsinónimo", std::int64_t(1)}, {"IDválido", std::int64_t(2)}});
    return withRows(base, {{"Taxa", taxa}, {"Relación", relacion}});
}

} // namespace crafted
