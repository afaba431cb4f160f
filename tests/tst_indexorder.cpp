// The order of the names taken from the file's own index: used only when
// the index lists every row once, in the engine's order, ties in row
// order; any other index (out of order, a row missing or listed twice, a
// deleted row still listed, pages that are not a tree of index pages) is
// left alone and the column sorted instead. The indexes are written here
// over the fixture's own index pages, as the engine lays them out.

#include "CraftedDatabase.h"
#include "jet/IndexOrder.h"
#include "jet/JetCollation.h"
#include "jet/JetFile.h"

#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

constexpr int kPage = 4096;

void put32(QByteArray &b, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}
std::uint32_t le32(const QByteArray &b, qsizetype at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}
unsigned le16(const QByteArray &b, qsizetype at)
{
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
void putBig(QByteArray &b, qsizetype at, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + i] = static_cast<char>((v >> (8 * (bytes - 1 - i))) & 0xff);
}

// A fixture whose Taxa holds `names` (an empty text: no name), the page of
// Taxa's definition and the root page of its index on the names.
struct Crafted {
    QByteArray file;
    std::uint32_t definition = 0;
    std::uint32_t root = 0;
    std::vector<std::uint32_t> pointers; // of the rows, in row order: page << 8 | slot
};

Crafted craft(const std::vector<std::string> &names)
{
    Crafted c;
    QFile f(QStringLiteral(ORV_PRODUCT_DATA "/sample.mdb"));
    if (!f.open(QIODevice::ReadOnly))
        return c;
    const QByteArray base = f.readAll();
    std::vector<crafted::Row> rows;
    for (std::size_t i = 0; i < names.size(); ++i) {
        crafted::Row r{{"ID", std::int64_t(i + 1)}, {"Estatus", std::int64_t(1)}};
        if (!names[i].empty())
            r["Taxa"] = names[i];
        rows.push_back(r);
    }
    c.file = crafted::withRows(base, {{"Taxa", rows}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.mdb"));
    QFile out(path);
    if (c.file.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(c.file) != c.file.size())
        return {};
    out.close();
    MdbHandle *mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return {};
    mdb_read_catalog(mdb, MDB_TABLE);
    if (MdbTableDef *t = mdb_read_table_by_name(mdb, const_cast<char *>("Taxa"), MDB_TABLE)) {
        c.definition = static_cast<std::uint32_t>(t->entry->table_pg);
        mdb_read_columns(t);
        mdb_read_indices(t);
        for (unsigned i = 0; t->indices && i < t->indices->len; ++i) {
            const auto *x = static_cast<const MdbIndex *>(g_ptr_array_index(t->indices, i));
            if (x->num_keys == 1 && x->key_col_num[0] == 2) // Taxa, the second column
                c.root = x->first_pg;
        }
        mdb_free_tabledef(t);
    }
    mdb_close(mdb);
    // The new rows are on the pages added at the end, one after the other.
    for (qsizetype p = base.size() / kPage; p < c.file.size() / kPage; ++p) {
        const qsizetype at = p * kPage;
        if (c.file[at] != 0x01 || le32(c.file, at + 4) != c.definition)
            continue;
        for (unsigned s = 0; s < le16(c.file, at + 12); ++s)
            c.pointers.push_back(static_cast<std::uint32_t>(p) << 8 | s);
    }
    return c;
}

// An index page of the table: `leaf` entries (a key byte and the row
// pointer), or intermediate ones (a key byte, a row pointer and the child).
QByteArray indexPage(std::uint32_t definition, bool leaf, const std::vector<std::uint32_t> &entries,
    std::uint32_t tail = 0)
{
    QByteArray page(kPage, '\0');
    page[0] = leaf ? 0x04 : 0x03;
    page[1] = 0x01;
    put32(page, 4, definition);
    put32(page, 0x14, tail);
    const int size = leaf ? 5 : 9;
    qsizetype at = 0x1e0;
    for (const std::uint32_t e : entries) {
        page[at] = 0x7f;
        if (leaf) {
            putBig(page, at + 1, e >> 8, 3);
            page[at + 4] = static_cast<char>(e & 0xff);
        } else {
            putBig(page, at + 5, e, 4);
        }
        at += size;
        const qsizetype bit = at - 0x1e0;
        page[0x1b + bit / 8] = static_cast<char>(page[0x1b + bit / 8] | (1 << (bit % 8)));
    }
    return page;
}

// The index written as one leaf at the root, or as a root over two leaves
// (the second its tail) on pages added at the end.
void writeIndex(Crafted &c, const std::vector<std::uint32_t> &leafEntries, bool twoLevels)
{
    if (!twoLevels) {
        c.file.replace(
            qsizetype{c.root} * kPage, kPage, indexPage(c.definition, true, leafEntries));
        return;
    }
    const auto half = static_cast<std::ptrdiff_t>(leafEntries.size() / 2);
    const auto first = static_cast<std::uint32_t>(c.file.size() / kPage);
    c.file += indexPage(c.definition, true, {leafEntries.begin(), leafEntries.begin() + half});
    c.file += indexPage(c.definition, true, {leafEntries.begin() + half, leafEntries.end()});
    c.file.replace(
        qsizetype{c.root} * kPage, kPage, indexPage(c.definition, false, {first}, first + 1));
}

// The names column's order as the reader kept it, or null.
bool storedOrder(const QByteArray &file, std::vector<std::uint32_t> *order)
{
    const auto jet = orv::JetFile::openBuffer(std::string(file.constData(), file.size()), "");
    const orv::TableData t = jet->readTable("Taxa");
    const int column = t.findColumn("Taxa");
    const std::vector<std::uint32_t> *kept = t.storedOrder(static_cast<std::size_t>(column));
    if (!kept)
        return false;
    *order = *kept;
    return *kept == orv::JetCollation::general().sortedOrder(t.columns()[column]);
}

const std::vector<std::string> kNames{"Quercus robur L.", "Abies alba Mill.", "ABIES ALBA MILL.",
    "", "Pinus nigra", std::string("\xC3\x81") + "bies alba", "Zea mays", "", "abies alba mill."};
// Their order: Null first, ties in row order.
const std::vector<std::uint32_t> kOrder{3, 7, 5, 1, 2, 8, 4, 0, 6};

// Marks row `row` deleted, as the engine does (its offset flagged).
void deleteRow(Crafted &c, std::size_t row)
{
    const std::uint32_t p = c.pointers[row];
    const qsizetype offset = qsizetype(p >> 8) * kPage + 12 + 2 + 2 * qsizetype(p & 0xff);
    c.file[offset + 1] = static_cast<char>(c.file[offset + 1] | 0xC0);
}

using EntriesFault = std::function<void(std::vector<std::uint32_t> &)>;
using FileFault = std::function<void(Crafted &)>;

} // namespace

Q_DECLARE_METATYPE(EntriesFault)
Q_DECLARE_METATYPE(FileFault)

class TestIndexOrder : public QObject {
    Q_OBJECT

private slots:
    void soundIndexGivesTheOrder_data();
    void soundIndexGivesTheOrder();
    void faultyIndexIsLeftAlone_data();
    void faultyIndexIsLeftAlone();
    void longOrderCheckedAcrossItsParts_data();
    void longOrderCheckedAcrossItsParts();
};

void TestIndexOrder::soundIndexGivesTheOrder_data()
{
    QTest::addColumn<bool>("twoLevels");
    QTest::newRow("one leaf") << false;
    QTest::newRow("root, leaf and tail") << true;
}

void TestIndexOrder::soundIndexGivesTheOrder()
{
    QFETCH(bool, twoLevels);
    Crafted c = craft(kNames);
    QVERIFY(c.root != 0);
    QCOMPARE(c.pointers.size(), kNames.size());
    std::vector<std::uint32_t> entries;
    entries.reserve(kOrder.size());
    for (const std::uint32_t r : kOrder)
        entries.push_back(c.pointers[r]);
    writeIndex(c, entries, twoLevels);
    std::vector<std::uint32_t> order;
    QVERIFY(storedOrder(c.file, &order));
    QCOMPARE(order, kOrder);
}

void TestIndexOrder::faultyIndexIsLeftAlone_data()
{
    QTest::addColumn<EntriesFault>("entriesFault"); // before the index is written
    QTest::addColumn<FileFault>("fileFault"); // after
    QTest::addColumn<bool>("twoLevels");
    const EntriesFault none = [](std::vector<std::uint32_t> &) {};
    const FileFault sound = [](Crafted &) {};
    QTest::newRow("out of order") << EntriesFault([](auto &e) { std::swap(e[6], e[7]); }) << sound
                                  << false;
    QTest::newRow("out of order, two levels")
        << EntriesFault([](auto &e) { std::swap(e[2], e[5]); }) << sound << true;
    QTest::newRow("tie out of row order")
        << EntriesFault([](auto &e) { std::swap(e[3], e[4]); }) << sound << false;
    QTest::newRow("Nulls out of row order")
        << EntriesFault([](auto &e) { std::swap(e[0], e[1]); }) << sound << false;
    QTest::newRow("a Null after the names")
        << EntriesFault([](auto &e) { std::rotate(e.begin(), e.begin() + 1, e.end()); }) << sound
        << false;
    QTest::newRow("missing row") << EntriesFault([](auto &e) { e.erase(e.begin() + 4); }) << sound
                                 << false;
    QTest::newRow("row listed twice")
        << EntriesFault([](auto &e) { e.insert(e.begin() + 4, e[4]); }) << sound << false;
    QTest::newRow("extra row in place of another")
        << EntriesFault([](auto &e) { e[5] = e[4]; }) << sound << false;
    QTest::newRow("points to no row")
        << EntriesFault([](auto &e) { e[8] = (e[8] & ~0xffu) | 200u; }) << sound << false;
    QTest::newRow("deleted row still in the index")
        << none << FileFault([](Crafted &c) { deleteRow(c, 6); }) << false;
    QTest::newRow("deleted row still in the index, in place of a live row")
        << EntriesFault([](auto &e) { e.erase(e.begin() + 2); })
        << FileFault([](Crafted &c) { deleteRow(c, 6); }) << true;
    QTest::newRow("root not an index page")
        << none << FileFault([](Crafted &c) { c.file[qsizetype{c.root} * kPage] = 0x01; }) << false;
    QTest::newRow("root of another table") << none << FileFault([](Crafted &c) {
        put32(c.file, qsizetype{c.root} * kPage + 4, c.definition + 1);
    }) << false;
    QTest::newRow("tail back to the root") << none << FileFault([](Crafted &c) {
        put32(c.file, qsizetype{c.root} * kPage + 0x14, c.root);
    }) << true;
    QTest::newRow("child outside the file") << none << FileFault([](Crafted &c) {
        putBig(c.file, qsizetype{c.root} * kPage + 0x1e0 + 5, 0x00ffffff, 4);
    }) << true;
}

void TestIndexOrder::faultyIndexIsLeftAlone()
{
    QFETCH(EntriesFault, entriesFault);
    QFETCH(FileFault, fileFault);
    QFETCH(bool, twoLevels);
    Crafted c = craft(kNames);
    QVERIFY(c.root != 0);
    std::vector<std::uint32_t> entries;
    entries.reserve(kOrder.size());
    for (const std::uint32_t r : kOrder)
        entries.push_back(c.pointers[r]);
    entriesFault(entries);
    writeIndex(c, entries, twoLevels);
    fileFault(c);
    std::vector<std::uint32_t> order;
    QVERIFY(!storedOrder(c.file, &order));
    QVERIFY(order.empty());
}

// A long column is checked in parts, side by side, and each part a few rows
// at a time: a pair out of order where two of them meet is caught as any
// other.
void TestIndexOrder::longOrderCheckedAcrossItsParts_data()
{
    QTest::addColumn<int>("swapped"); // the entry swapped with the next; -1: none
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("sound, one thread") << -1 << 1u;
    QTest::newRow("sound, four threads") << -1 << 4u;
    for (const unsigned threads : {1u, 4u}) {
        for (const int at : {0, 62, 63, 64, 126, 16382, 16383, 16384, 32767, 39998}) {
            const QByteArray name
                = "at " + QByteArray::number(at) + ", " + QByteArray::number(threads) + " threads";
            QTest::newRow(name.constData()) << at << threads;
        }
    }
}

void TestIndexOrder::longOrderCheckedAcrossItsParts()
{
    QFETCH(int, swapped);
    QFETCH(unsigned, threads);
    constexpr std::uint32_t kRows = 40000;
    // Row r holds the name of rank (r * 7919) % kRows, so that the order
    // lies all over the column; a row pointer is page << 8 | slot.
    orv::ColumnData column("Taxa", orv::ColumnData::Type::Text);
    std::vector<std::uint32_t> rows(kRows), byRank(kRows);
    for (std::uint32_t r = 0; r < kRows; ++r) {
        const std::uint32_t rank = static_cast<std::uint32_t>((std::uint64_t{r} * 7919) % kRows);
        const std::string digits = std::to_string(100000 + rank);
        column.appendText("Quercus n" + digits);
        rows[r] = (r / 100 + 1) << 8 | (r % 100);
        byRank[rank] = r;
    }
    std::vector<std::uint32_t> leaf(kRows);
    for (std::uint32_t k = 0; k < kRows; ++k)
        leaf[k] = rows[byRank[k]];
    if (swapped >= 0)
        std::swap(
            leaf[static_cast<std::size_t>(swapped)], leaf[static_cast<std::size_t>(swapped) + 1]);
    const std::vector<std::uint32_t> order
        = orv::jet::checkedIndexOrder(column, rows, leaf, threads);
    if (swapped >= 0)
        QVERIFY(order.empty());
    else
        QCOMPARE(order, byRank);
}

QTEST_GUILESS_MAIN(TestIndexOrder)
#include "tst_indexorder.moc"
