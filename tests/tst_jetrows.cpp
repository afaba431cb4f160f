// JetFile: rows as an edited table leaves them (moved by updates, deleted),
// and sound lists whose other columns and tables are heavy (a long memo,
// names beyond U+FFFF, a wide table of Yes/No columns) read whole; the read
// budget still refuses damage that would cost far more than the file.
#include "Consultas.h"
#include "CraftedDatabase.h"
#include "TestData.h"
#include "jet/ComError.h"
#include "jet/JetFile.h"
#include "sql/Connection.h"
#include "sql/Recordset.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>

using crafted::kDeleted;
using crafted::kOverflow;
using crafted::Row;
using crafted::Slot;
using orv::JetFile;
using orv::TableData;
namespace hr = orv::hr;
using testsupport::errorOf;

Q_DECLARE_METATYPE(std::function<std::optional<std::string>(int)>)

namespace {

QByteArray sample()
{
    QFile f(testsupport::fixture("sample.mdb"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Row taxon(std::int64_t id, const std::string &name)
{
    return {{"ID", id}, {"Taxa", name}, {"Familia", std::string("Pinaceae")},
        {"Estatus", std::int64_t(2)}};
}

// The IDs and names of Taxa, in the reader's order.
std::vector<std::pair<std::int64_t, std::string>> idsAndNames(const TableData &taxa)
{
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (std::size_t r = 0; r < taxa.rowCount(); ++r)
        out.emplace_back(taxa.columns()[0].integer(r), std::string(taxa.columns()[1].text(r)));
    return out;
}

// The names the window lists, through the data layer.
QStringList listedNames(const QByteArray &bytes)
{
    orv::Connection connection;
    connection.OpenBuffer(bytes.toStdString());
    orv::Recordset rs;
    rs.Open(Consultas::Nombres(), connection);
    QStringList listed;
    for (; !rs.Eof(); rs.MoveNext())
        listed << Consultas::LeerTexto(rs.Fields(1));
    rs.Close();
    return listed;
}

// A Taxa edited in Access: a row kept in place; one updated to a longer
// name (moved to another page, with a long memo); one moved and then
// deleted; one deleted in place; one updated twice (its first new place
// left behind, marked deleted, the pointer naming the second).
std::vector<Slot> editedTaxa()
{
    const std::string memo(3000, 'n'); // on long-value pages of its own
    Row moved = taxon(2, "Abies pinsapo Boiss. var. marocana (Trab.) Ceballos & Bolaños");
    moved["Notas"] = memo;
    return {
        Slot{taxon(1, "Abies alba Mill.")},
        Slot{{}, kOverflow, 6}, // ID 2, moved
        Slot{{}, kDeleted | kOverflow, 7}, // ID 3, moved, then deleted
        Slot{taxon(4, "Abies nordmanniana (Steven) Spach"), kDeleted | kOverflow},
        Slot{{}, kOverflow, 9}, // ID 5, moved twice
        Slot{taxon(6, "Pinus nigra J.F.Arnold")},
        Slot{moved, kDeleted, -1, true},
        Slot{taxon(3, "Abies cephalonica Loudon subsp. graeca (Fraas) Liu"), kDeleted},
        Slot{taxon(5, "Pinus sylvestris L. var. first"), kDeleted},
        Slot{taxon(5, "Pinus sylvestris L. var. lapponica Fr."), kDeleted},
    };
}

} // namespace

class TestJetRows : public QObject {
    Q_OBJECT

private slots:
    void movedAndDeletedRows();
    void refusesBadOverflowPointers_data();
    void refusesBadOverflowPointers();
    void longMemoInAnotherColumn();
    void columnNamesBeyondTheBmp();
    void wideYesNoTable();
    void refusesSharedLongValues();
    void secondBitmapPage();
    void familiesAcrossRuns_data();
    void familiesAcrossRuns();
};

// Each row once, as the engine holds it: the moved row read from its new
// place where it was, on one thread and on four, and in the window's list.
void TestJetRows::movedAndDeletedRows()
{
    const QByteArray bytes = crafted::withSlots(sample(), {{"Taxa", editedTaxa()}});
    QVERIFY(!bytes.isEmpty());
    const auto file = JetFile::openBuffer(bytes.toStdString(), "");
    const std::vector<std::pair<std::int64_t, std::string>> expected = {
        {1, "Abies alba Mill."},
        {2, "Abies pinsapo Boiss. var. marocana (Trab.) Ceballos & Bolaños"},
        {5, "Pinus sylvestris L. var. lapponica Fr."},
        {6, "Pinus nigra J.F.Arnold"},
    };
    for (unsigned threads : {1u, 4u}) {
        const TableData taxa = file->readTable("Taxa", threads);
        QCOMPARE(idsAndNames(taxa), expected);
        const int notas = taxa.findColumn("Notas");
        QVERIFY(notas >= 0);
        QCOMPARE(taxa.columns()[static_cast<std::size_t>(notas)].text(1),
            std::string_view(std::string(3000, 'n')));
        QVERIFY(taxa.columns()[static_cast<std::size_t>(notas)].isNull(0));
    }
    QStringList names;
    for (const auto &[id, name] : expected)
        names << QString::fromStdString(name);
    names.sort();
    QCOMPARE(listedNames(bytes), names);
}

// An overflow pointer that leads nowhere the table's rows are.
void TestJetRows::refusesBadOverflowPointers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    auto with = [](std::vector<Slot> places) {
        return crafted::withSlots(sample(), {{"Taxa", places}});
    };
    QTest::newRow("to itself") << with(
        {Slot{taxon(1, "Abies alba Mill.")}, Slot{{}, kOverflow, 1}});
    QTest::newRow("in a circle") << with({Slot{{}, kOverflow, 1}, Slot{{}, kOverflow, 0}});
    QByteArray outside = with({Slot{taxon(1, "Abies alba Mill.")}, Slot{{}, kOverflow, 0}});
    // The pointer of the last data page's second row names page 9999.
    const qsizetype last = outside.size() - 4096;
    const int at = static_cast<unsigned char>(outside[last + 16])
        | (static_cast<unsigned char>(outside[last + 17]) & 0x1f) << 8;
    outside[last + at + 1] = static_cast<char>(0x0f);
    outside[last + at + 2] = static_cast<char>(0x27);
    QTest::newRow("outside the file") << outside;
    QByteArray otherTable = outside;
    otherTable[last + at + 1] = 29; // Relación's data page
    otherTable[last + at + 2] = 0;
    QTest::newRow("to another table's page") << otherTable;
    QByteArray noRow = outside;
    noRow[last + at] = 7;
    noRow[last + at + 1] = static_cast<char>((outside.size() / 4096 - 1) & 0xff);
    noRow[last + at + 2] = static_cast<char>((outside.size() / 4096 - 1) >> 8);
    QTest::newRow("to a row its page lacks") << noRow;
}

void TestJetRows::refusesBadOverflowPointers()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(errorOf([&] { JetFile::openBuffer(bytes.toStdString(), "")->readTable("Taxa"); }),
        hr::kUnspecifiedError);
}

// A memo of 8,388,608 characters (16 MiB of UTF-16, more than 24 bits of
// length) in a column the queries never read: the list opens and the memo
// is read whole.
void TestJetRows::longMemoInAnotherColumn()
{
    Row row = taxon(1, "Abies alba Mill.");
    row["Notas"] = std::string(8388608, 'x');
    const QByteArray bytes
        = crafted::withRows(sample(), {{"Taxa", {row, taxon(2, "Pinus nigra J.F.Arnold")}}});
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(listedNames(bytes), QStringList({"Abies alba Mill.", "Pinus nigra J.F.Arnold"}));
    const TableData taxa = JetFile::openBuffer(bytes.toStdString(), "")->readTable("Taxa");
    QCOMPARE(taxa.columns()[static_cast<std::size_t>(taxa.findColumn("Notas"))].text(0).size(),
        std::size_t(8388608));
}

// Two column names of Taxa and one of Bibliografía with characters beyond
// U+FFFF: the list opens, the names come as written.
void TestJetRows::columnNamesBeyondTheBmp()
{
    QByteArray bytes = sample();
    auto rename = [&](int page, const QString &from, const QString &to) {
        QCOMPARE(from.size(), to.size());
        const QByteArray was(reinterpret_cast<const char *>(from.utf16()), from.size() * 2);
        const QByteArray is(reinterpret_cast<const char *>(to.utf16()), to.size() * 2);
        const qsizetype at = bytes.indexOf(was, qsizetype(page) * 4096);
        QVERIFY(at > 0 && at < qsizetype(page + 1) * 4096);
        bytes.replace(at, is.size(), is);
    };
    rename(24, "Rango", QString::fromUtf8("Not🌿"));
    rename(24, "Notas", QString::fromUtf8("Not🌾"));
    rename(30, "Cita", QString::fromUtf8("Ci🌿"));
    const TableData taxa = JetFile::openBuffer(bytes.toStdString(), "")->readTable("Taxa");
    QCOMPARE(taxa.columns()[4].name(), std::string("Not🌿"));
    QCOMPARE(taxa.columns()[5].name(), std::string("Not🌾"));
    QCOMPARE(listedNames(bytes).size(), 61);
}

// Another table of 100 Yes/No columns and 170,000 rows (17 million values
// in 4 MB): read, and the list opens.
void TestJetRows::wideYesNoTable()
{
    const QByteArray wide = crafted::withYesNoColumns(sample(), "Bibliografía", 100);
    QVERIFY(!wide.isEmpty());
    std::vector<Row> rows(170000);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i]["c" + std::to_string(i % 97)] = std::int64_t(1);
    const QByteArray bytes = crafted::withRows(wide, {{"Bibliografía", rows}});
    QVERIFY(!bytes.isEmpty());
    const TableData t = JetFile::openBuffer(bytes.toStdString(), "")->readTable("Bibliografía");
    QCOMPARE(t.rowCount(), rows.size());
    QCOMPARE(t.columns().size(), std::size_t(100));
    for (std::size_t i : {std::size_t(0), std::size_t(1), rows.size() - 1})
        for (std::size_t c = 0; c < 100; ++c)
            QCOMPARE(t.columns()[c].integer(i), std::int64_t(c == i % 97 ? 1 : 0));
    QCOMPARE(listedNames(bytes).size(), 61);
}

// One long value of 4 KB named by the memos of 20,000 rows, in a file of
// 8 MB: reading it would cost some 30 times the file, and it is refused
// (damage may cost 16 times the file beyond a base of 64 MB, no more).
void TestJetRows::refusesSharedLongValues()
{
    const QByteArray base = sample();
    const auto lvPage = static_cast<quint32>(base.size() / 4096);
    Row first = taxon(1, "Abies alba Mill.");
    first["Notas"] = std::string(2000, 'x'); // one long-value page, the first added
    std::vector<Row> rows(20000, Row{{"ID", std::int64_t(2)}, {"Notas", std::string("ZZZZ")}});
    rows.front() = first;
    QByteArray bytes = crafted::withRows(base, {{"Taxa", rows}});
    QVERIFY(!bytes.isEmpty());
    QCOMPARE(bytes.mid(qsizetype(lvPage) * 4096 + 4, 4), QByteArray("LVAL"));
    const qsizetype lvStart = qsizetype(lvPage) * 4096
        + (static_cast<unsigned char>(bytes[lvPage * 4096 + 14])
            | (static_cast<unsigned char>(bytes[lvPage * 4096 + 15]) & 0x1f) << 8);
    const auto lvLength = static_cast<quint32>(qsizetype(lvPage + 1) * 4096 - lvStart);
    // Every "ZZZZ" memo, kept in its row, made to name that long value.
    QByteArray inlineMemo(12, '\0');
    inlineMemo[0] = 8;
    inlineMemo[3] = static_cast<char>(0x80);
    inlineMemo += QByteArray("Z\0Z\0Z\0Z\0", 8);
    QByteArray shared(12, '\0');
    const quint32 header = 0x40000000u | lvLength, pageRow = lvPage << 8;
    for (int i = 0; i < 4; ++i) {
        shared[i] = static_cast<char>(header >> (8 * i) & 0xff);
        shared[4 + i] = static_cast<char>(pageRow >> (8 * i) & 0xff);
    }
    int patched = 0;
    for (qsizetype at = bytes.indexOf(inlineMemo); at >= 0;
         at = bytes.indexOf(inlineMemo, at + 1)) {
        bytes.replace(at, 12, shared);
        ++patched;
    }
    QCOMPARE(patched, 19999);
    bytes += QByteArray(qsizetype(8) * 1024 * 1024 - bytes.size(), '\0');
    QCOMPARE(errorOf([&] { JetFile::openBuffer(bytes.toStdString(), "")->readTable("Taxa"); }),
        hr::kUnspecifiedError);
}

// A page map of bitmap pages, the second of which names a data page past
// the 32,736 pages that one bitmap page covers (134 MB on): Taxa's rows on
// a page named by the first bitmap and on one named by the second, in a
// sparse file.
void TestJetRows::secondBitmapPage()
{
    constexpr int kPage = 4096;
    constexpr int kPerBitmap = (kPage - 4) * 8;
    QByteArray bytes = crafted::withSlots(sample(),
        {{"Taxa",
            {Slot{taxon(1, "Abies alba Mill.")},
                Slot{taxon(2, "Pinus nigra J.F.Arnold"), 0, -1, true}}}});
    QVERIFY(!bytes.isEmpty());
    const int near = static_cast<int>(bytes.size() / kPage) - 2;
    const QByteArray farPage = bytes.right(kPage);
    bytes.chop(kPage);
    const int far = kPerBitmap + 7;
    auto put32 = [](QByteArray &b, qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i) & 0xff);
    };
    // Two bitmap pages after the near data page, then the far one.
    QByteArray first(kPage, '\0'), second(kPage, '\0');
    first[0] = second[0] = 5;
    first[4 + near / 8] = static_cast<char>(1 << (near % 8));
    second[4 + (far - kPerBitmap) / 8] = static_cast<char>(1 << ((far - kPerBitmap) % 8));
    const int bitmaps = static_cast<int>(bytes.size() / kPage);
    bytes += first + second;
    // Taxa's map (definition page 24 names its row): a list of bitmap pages.
    const int mapRow = static_cast<unsigned char>(bytes[24 * kPage + 55]);
    const int mapPage = static_cast<unsigned char>(bytes[24 * kPage + 56])
        | static_cast<unsigned char>(bytes[24 * kPage + 57]) << 8;
    const int start
        = (static_cast<unsigned char>(bytes[mapPage * kPage + 14 + 2 * mapRow])
              | static_cast<unsigned char>(bytes[mapPage * kPage + 15 + 2 * mapRow]) << 8)
        & 0x1fff;
    const qsizetype at = qsizetype(mapPage) * kPage + start;
    bytes[at] = 1;
    put32(bytes, at + 1, static_cast<quint32>(bitmaps));
    put32(bytes, at + 5, static_cast<quint32>(bitmaps + 1));

    QTemporaryDir dir;
    const QString path = dir.filePath("Tavrolin.mdb");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
    QVERIFY(f.resize(qint64(far) * kPage)); // a hole, not written
    QVERIFY(f.seek(qint64(far) * kPage));
    QCOMPARE(f.write(farPage), qint64(kPage));
    f.close();
    const TableData taxa = JetFile::open(path.toStdString(), "")->readTable("Taxa");
    QCOMPARE(idsAndNames(taxa),
        (std::vector<std::pair<std::int64_t, std::string>>{
            {1, "Abies alba Mill."}, {2, "Pinus nigra J.F.Arnold"}}));
}

// The family of row i, or Null.
using FamilyOf = std::function<std::optional<std::string>(int)>;

std::string family(int n)
{
    return "Familia " + std::to_string(n);
}

void TestJetRows::familiesAcrossRuns_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("rowsPerPage");
    QTest::addColumn<unsigned>("threads");
    QTest::addColumn<FamilyOf>("familyOf");
    QTest::addColumn<bool>("coded");
    // 1,000 rows on 100 pages: four runs on one thread, up to twelve on
    // three, each meeting the families in an order of its own.
    QTest::newRow("few, met in other orders")
        << 1000 << 10 << 3u
        << FamilyOf([](int i) { return family(i < 500 ? i % 7 : (999 - i) % 7 + 3); }) << true;
    QTest::newRow("255 in all") << 1000 << 10 << 3u
                                << FamilyOf([](int i) { return family(i * 37 % 255); }) << true;
    QTest::newRow("256 in all") << 1000 << 10 << 3u
                                << FamilyOf([](int i) { return family(i * 37 % 256); }) << false;
    // Four runs of 350 rows: the last one turns from codes to texts after
    // 30 Nulls and 255 families, the runs before it stay coded.
    QTest::newRow("too many in the last run")
        << 1400 << 10 << 1u << FamilyOf([](int i) -> std::optional<std::string> {
               if (i < 1050)
                   return family(i % 3);
               if (i < 1080)
                   return std::nullopt;
               return family(i);
           })
        << false;
    QTest::newRow("Nulls and empty texts")
        << 1000 << 10 << 3u << FamilyOf([](int i) -> std::optional<std::string> {
               if (i < 150 || i % 3 == 0)
                   return std::nullopt;
               return i % 3 == 1 ? std::string() : family(i % 4);
           })
        << true;
    // A row a page: up to twelve runs of a few rows each.
    QTest::newRow("runs of a few rows")
        << 100 << 1 << 3u << FamilyOf([](int i) { return family(i % 4 == 0 ? i : i % 2); }) << true;
}

// A few-valued column read in runs, each of which keeps its texts coded
// while they are few: every row's text as written, on one thread and on
// several, and the column coded only when all its texts together are few.
void TestJetRows::familiesAcrossRuns()
{
    QFETCH(int, rows);
    QFETCH(int, rowsPerPage);
    QFETCH(unsigned, threads);
    QFETCH(FamilyOf, familyOf);
    QFETCH(bool, coded);
    std::vector<Slot> places;
    for (int i = 0; i < rows; ++i) {
        Row row = taxon(i + 1, "Abies alba Mill.");
        if (const std::optional<std::string> f = familyOf(i))
            row["Familia"] = *f;
        else
            row.erase("Familia");
        places.push_back(Slot{row, 0, -1, i % rowsPerPage == 0});
    }
    const QByteArray bytes = crafted::withSlots(sample(), {{"Taxa", places}});
    QVERIFY(!bytes.isEmpty());
    const auto file = JetFile::openBuffer(bytes.toStdString(), "");
    for (unsigned t = 1; t <= threads; ++t) {
        const TableData taxa = file->readTable("Taxa", t);
        QCOMPARE(taxa.rowCount(), std::size_t(rows));
        const orv::ColumnData &families
            = taxa.columns()[static_cast<std::size_t>(taxa.findColumn("Familia"))];
        QCOMPARE(families.coded(), coded);
        for (int i = 0; i < rows; ++i) {
            const auto r = static_cast<std::size_t>(i);
            QCOMPARE(taxa.columns()[0].integer(r), std::int64_t(i + 1));
            const std::optional<std::string> f = familyOf(i);
            QCOMPARE(families.isNull(r), !f.has_value());
            QCOMPARE(families.text(r), std::string_view(f.value_or(std::string())));
        }
    }
}

QTEST_GUILESS_MAIN(TestJetRows)
#include "tst_jetrows.moc"
