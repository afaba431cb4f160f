// JetFile: the rows of every fixture (against their .tsv and libmdb), the
// columns and tables, names without regard to case, reads from several
// threads, and Jet 4 text as UTF-8.
#include "Consultas.h"
#include "JetTestSupport.h"
#include "TestData.h"
#include "jet/ComError.h"
#include "jet/JetFile.h"
#include "jet/JetText.h"
#include "sql/Connection.h"
#include "sql/Recordset.h"

#include <mdbtools.h>

#include <QtTest>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <thread>

using orv::ColumnData;
using orv::ComError;
using orv::JetFile;
using orv::TableData;
namespace hr = orv::hr;

using namespace jettest;
using testsupport::errorOf;

namespace {

// A real as Python's repr() writes it, which is how the .tsv files print
// them: the shortest text that reads back the same, "1.0" for a whole
// number, an exponent below 1e-4 and from 1e16 on.
std::string pythonRepr(double v)
{
    // The longest shortest form of a double, such as -2.2250738585072014e-308, has 24 characters,
    // so 64 bytes are enough for the call below.
    char buf[64];
    // Without a precision, std::to_chars writes the fewest digits that read back as the same
    // double, which is the rule of repr() too, so the steps below just rearrange those digits. It
    // writes no closing zero byte, hence the string built up to r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    std::string sign;
    // The sign is set aside so that the text starts with a digit in each branch below. Negative
    // zero keeps it: "-0e+00" ends as "-0.0".
    if (s[0] == '-') {
        sign = "-";
        s.erase(0, 1);
    }
    const std::size_t e = s.find('e');
    const int exponent = std::atoi(s.c_str() + e + 1);
    // The point goes, and the value is now the digits with an implied point after the first one,
    // times ten to the exponent: 1234.5 came as "1.2345e+03" and is kept as "12345" with exponent
    // 3.
    std::string digits = s.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    // The limits are those of repr(): 0.0001 (exponent -4) stays plain and 0.00001 becomes
    // "1e-05"; an exponent of 15 stays plain and 1e16 becomes "1e+16".
    if (exponent < -4 || exponent >= 16) {
        std::string m = digits.substr(0, 1);
        // A single digit takes no point, so the result is "1e+16" and not "1.e+16"; 1.5e16 gives
        // "1.5e+16".
        if (digits.size() > 1)
            m += "." + digits.substr(1);
        char ex[16];
        std::snprintf(ex, sizeof ex, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return sign + m + ex;
    }
    // The zeros between the point and the first digit are one fewer than the exponent's size:
    // 0.00012 has the digits "12" and exponent -4, so three zeros go before them.
    if (exponent < 0)
        return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    // The number of digits before the point. With exponent 3 it is 4: "12345" splits into
    // "1234.5", while 1200 has just the digits "12" and is filled up with two zeros and ".0".
    const auto point = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= point)
        return sign + digits + std::string(point - digits.size(), '0') + ".0";
    return sign + digits.substr(0, point) + "." + digits.substr(point);
}

// A value as the .tsv files print it: Null as nothing, a text that starts
// with a blank with "\s" for that blank (nothing else is escaped).
std::string tsvValue(const ColumnData &c, std::size_t row)
{
    // Null and an empty text both print as nothing, so a comparison through this function cannot
    // tell them apart.
    if (c.isNull(row))
        return {};
    switch (c.type()) {
    case ColumnData::Type::Integer:
        return std::to_string(c.integer(row));
    case ColumnData::Type::Real:
        return pythonRepr(c.real(row));
    case ColumnData::Type::Text: {
        std::string s(c.text(row));
        if (!s.empty() && s[0] == ' ')
            s.replace(0, 1, "\\s");
        return s;
    }
    }
    return {};
}

// The rows that libmdb's own mdb_fetch_row() gives, each field as the text
// libmdb writes into a bound column (Null and "" both as "").
struct LibmdbTable {
    // The libmdb type of each column, in the order of the definition. The callers' check of the
    // column count rests on its size.
    std::vector<int> types;
    std::vector<std::vector<std::string>> rows;
};

// Reads a table through libmdb alone, as a second opinion on JetFile's rows. A file or table that
// cannot be read gives an empty result, which then fails the comparison of the column count
// instead of passing unseen.
LibmdbTable libmdbRows(const std::string &path, const std::string &name)
{
    LibmdbTable out;
    MdbHandle *mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    if (!mdb)
        return out;
    mdb_read_catalog(mdb, MDB_TABLE);
    // A copy, because libmdb takes the name as a char * that is not const.
    std::string n = name;
    MdbTableDef *table = mdb_read_table_by_name(mdb, n.data(), MDB_TABLE);
    if (table && mdb_read_columns(table)) {
        // libmdb keeps the address of each buffer and writes into it at every fetch, so `bound`
        // and `lengths` get their full size here and must not grow, shrink or move until the last
        // row is read.
        std::vector<std::vector<char>> bound(table->num_cols, std::vector<char>(MDB_BIND_SIZE));
        std::vector<int> lengths(table->num_cols);
        for (unsigned i = 0; i < table->num_cols; ++i) {
            // libmdb counts columns from 1 when binding, while its array of columns, read just
            // below, counts from 0.
            mdb_bind_column(table, static_cast<int>(i + 1), bound[i].data(), &lengths[i]);
            out.types.push_back(
                static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i))->col_type);
        }
        mdb_rewind_table(table);
        while (mdb_fetch_row(table)) {
            std::vector<std::string> row;
            // Each fetch overwrites the same buffers, so the texts are copied out before the next
            // one. The copy ends at the first zero byte in the buffer.
            for (unsigned i = 0; i < table->num_cols; ++i)
                row.emplace_back(bound[i].data());
            out.rows.push_back(std::move(row));
        }
    }
    // The table definition refers to the open handle, so it is freed before the handle is closed.
    if (table)
        mdb_free_tabledef(table);
    mdb_close(mdb);
    return out;
}

// Each name here needs an .mdb, a .taxa.tsv and a .relacion.tsv, since rowsMatchTsv_data() builds
// all three from it. Fixtures without files of their own for that, or with a password, are added
// by hand in the data functions.
const char *const kFixtures[] = {"sample", "sample-deleted", "collation", "collation-chars",
    "empty", "odd-double-status", "odd-text-status"};

// Low byte first, as Jet stores numbers: 0x017E becomes 7E 01. The shift binds before the mask, so
// the second byte is bits 8 to 15.
QByteArray le16Bytes(unsigned v)
{
    QByteArray b(2, '\0');
    b[0] = static_cast<char>(v & 0xff);
    b[1] = static_cast<char>(v >> 8 & 0xff);
    return b;
}

// UTF-16LE of `s`, as uncompressed Jet text keeps it.
QByteArray utf16le(const QString &s)
{
    // Goes unit by unit without checking pairs, so a lone surrogate passes through unchanged.
    // QStringEncoder or a similar converter might replace it, and the tests of lone surrogates
    // would lose their input.
    QByteArray b;
    for (QChar c : s)
        b += le16Bytes(c.unicode());
    return b;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with "_data" adds, and
// fetches the columns by name. A failed check leaves the slot at once, which is why sizes are
// compared before anything is indexed.
class TestJetFile : public QObject {
    Q_OBJECT

private slots:
    void rowsMatchTsv_data();
    void rowsMatchTsv();
    void rowsMatchLibmdb_data();
    void rowsMatchLibmdb();
    void columnsAndTables();
    void largeFixture();
    void sample2003EqualsSample();
    void tableNamesIgnoreCase();
    void readsFromManyThreads();
    void jetText_data();
    void jetText();
    void charactersBeyondTheBmp();
};

// Every fixture's Taxa and Relación, column by column as the .tsv prints
// them, read from the file and from a copy in memory.
void TestJetFile::rowsMatchTsv_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("tsv");
    QTest::addColumn<QString>("password");
    for (const char *f : kFixtures) {
        const QString base = QString::fromLatin1(f);
        QTest::addRow("%s Taxa", f) << base + ".mdb"
                                    << "Taxa" << base + ".taxa.tsv"
                                    << "";
        QTest::addRow("%s Relación", f) << base + ".mdb"
                                        << "Relación" << base + ".relacion.tsv"
                                        << "";
    }
    // The 2003 copy has no .tsv files of its own and is held against those of sample, so both must
    // have the same rows in the same order.
    QTest::newRow("sample-2003 Taxa") << "sample-2003.mdb"
                                      << "Taxa"
                                      << "sample.taxa.tsv"
                                      << "";
    QTest::newRow("sample-2003 Relación") << "sample-2003.mdb"
                                          << "Relación"
                                          << "sample.relacion.tsv"
                                          << "";
    QTest::newRow("sample-password Taxa") << "sample-password.mdb"
                                          << "Taxa"
                                          << "sample.taxa.tsv"
                                          << "Tavrolin2003";
}

void TestJetFile::rowsMatchTsv()
{
    QFETCH(QString, fixture);
    QFETCH(QString, table);
    QFETCH(QString, tsv);
    QFETCH(QString, password);

    // A line feed at the end of the file leaves an empty last piece after the split. It is
    // dropped, or it would count as one more row.
    QList<QByteArray> lines = readAll(kData + "/" + tsv).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    QVERIFY(!lines.isEmpty());
    // Taking the header out leaves the data rows numbered from 0, so that lines[row] below is the
    // line of that row.
    const QList<QByteArray> header = lines.takeFirst().split('\t');

    const auto fromFile = JetFile::open(dataPath(fixture), password.toStdString());
    const QByteArray bytes = readAll(testsupport::fixture(fixture));
    const auto fromMemory = JetFile::openBuffer(bytes.toStdString(), password.toStdString());
    for (const JetFile *file : {fromFile.get(), fromMemory.get()}) {
        const TableData data = file->readTable(table.toStdString());
        QCOMPARE(data.rowCount(), static_cast<std::size_t>(lines.size()));
        std::vector<int> columns;
        // The columns are looked up by the names in the header, so the .tsv decides which ones are
        // compared and in what order. A name the table lacks gives a negative index, which must be
        // caught before it is used below.
        for (const QByteArray &name : header) {
            columns.push_back(data.findColumn(name.toStdString()));
            QVERIFY2(columns.back() >= 0, name.constData());
        }
        for (std::size_t row = 0; row < data.rowCount(); ++row) {
            QByteArray line;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                if (c)
                    line += '\t';
                line += tsvValue(data.columns()[static_cast<std::size_t>(columns[c])], row);
            }
            // Whole lines are compared, at the same position in both, so a row out of place fails
            // just as a wrong value does.
            QCOMPARE(line, lines[static_cast<qsizetype>(row)]);
        }
    }
}

// Every table of every fixture, all columns, in the order of libmdb's own
// mdb_fetch_row(); read on one thread and on eight (names-40k has pages
// enough for eight).
void TestJetFile::rowsMatchLibmdb_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("table");
    // These two are not in kFixtures. With its seven names that makes nine files, and with three
    // tables each, 27 runs.
    QStringList fixtures = {"sample-2003", "names-40k"};
    for (const char *f : kFixtures)
        fixtures << QString::fromLatin1(f);
    for (const QString &f : fixtures)
        for (const char *t : {"Taxa", "Relación", "Bibliografía"})
            QTest::addRow("%s %s", qPrintable(f), t) << f + ".mdb" << QString::fromUtf8(t);
}

void TestJetFile::rowsMatchLibmdb()
{
    QFETCH(QString, fixture);
    QFETCH(QString, table);
    const std::string path = dataPath(fixture);
    const LibmdbTable expected = libmdbRows(path, table.toStdString());
    const auto file = JetFile::open(path, "");
    const TableData one = file->readTable(table.toStdString(), 1);
    const TableData many = file->readTable(table.toStdString(), 8);
    // With the two readings known to be equal, the check against libmdb needs just one of them.
    compareTables(one, many);

    QCOMPARE(one.columns().size(), expected.types.size());
    QCOMPARE(one.rowCount(), expected.rows.size());
    for (std::size_t r = 0; r < one.rowCount(); ++r) {
        for (std::size_t c = 0; c < one.columns().size(); ++c) {
            const ColumnData &col = one.columns()[c];
            const std::string &want = expected.rows[r][c];
            // libmdb leaves an empty text for Null, so a Null is checked first and its row takes
            // no part in the comparison by type.
            if (col.isNull(r)) {
                QCOMPARE(want, std::string());
                continue;
            }
            switch (col.type()) {
            case ColumnData::Type::Integer:
                QCOMPARE(std::to_string(col.integer(r)), want);
                break;
            case ColumnData::Type::Real:
                // Text made from a double may have lost its last digits, so reals are compared
                // with a tolerance: 1e-9 for values up to 1 in size, and relative above that, so
                // 2000 may be off by 2e-6.
                QVERIFY(std::abs(col.real(r) - std::strtod(want.c_str(), nullptr))
                    <= 1e-9 * std::max(1.0, std::abs(col.real(r))));
                break;
            case ColumnData::Type::Text:
                QCOMPARE(std::string(col.text(r)), want);
                break;
            }
        }
    }
}

// The tables beside Taxa and Relación and their extra columns are read
// too, with the types their definitions give; an empty table has its
// columns and no rows.
void TestJetFile::columnsAndTables()
{
    const auto file = JetFile::open(dataPath("sample.mdb"), "");
    // The order counts here as well as the names: it is compared as a list.
    QCOMPARE(file->tableNames(), (std::vector<std::string>{"Taxa", "Relación", "Bibliografía"}));

    using T = ColumnData::Type;
    struct Expect {
        const char *fixture, *table;
        std::vector<std::pair<std::string, T>> columns;
    };
    // Estatus is the column that varies: an integer in sample and empty, a text in
    // odd-text-status, a double in odd-double-status. The reader must take the type from each file
    // and not from the column's name.
    const Expect expects[] = {
        {"sample.mdb", "Taxa",
            {{"ID", T::Integer}, {"Taxa", T::Text}, {"Familia", T::Text}, {"Estatus", T::Integer},
                {"Rango", T::Text}, {"Notas", T::Text}}},
        {"odd-text-status.mdb", "Taxa",
            {{"ID", T::Integer}, {"Taxa", T::Text}, {"Familia", T::Text}, {"Estatus", T::Text},
                {"Rango", T::Text}, {"Notas", T::Text}}},
        {"odd-double-status.mdb", "Taxa",
            {{"ID", T::Integer}, {"Taxa", T::Text}, {"Familia", T::Text}, {"Estatus", T::Real},
                {"Rango", T::Text}, {"Notas", T::Text}}},
        {"empty.mdb", "Taxa",
            {{"ID", T::Integer}, {"Taxa", T::Text}, {"Familia", T::Text}, {"Estatus", T::Integer},
                {"Rango", T::Text}, {"Notas", T::Text}}},
        {"sample.mdb", "Relación",
            {{"IDsinónimo", T::Integer}, {"IDválido", T::Integer}, {"Fuente", T::Text}}},
        {"sample.mdb", "Bibliografía", {{"ID", T::Integer}, {"Cita", T::Text}}},
    };
    for (const Expect &e : expects) {
        // The pointer to the file is let go at the end of this statement while the table is used
        // in the lines after it, so a TableData must not depend on the caller keeping its JetFile.
        const TableData t = JetFile::open(dataPath(e.fixture), "")->readTable(e.table);
        // Checked before the loop, which indexes the table's columns by the length of the expected
        // list.
        QCOMPARE(t.columns().size(), e.columns.size());
        for (std::size_t i = 0; i < e.columns.size(); ++i) {
            QCOMPARE(t.columns()[i].name(), e.columns[i].first);
            QVERIFY(t.columns()[i].type() == e.columns[i].second);
        }
    }
    QCOMPARE(
        JetFile::open(dataPath("empty.mdb"), "")->readTable("Taxa").rowCount(), std::size_t(0));

    // The memo of Bibliografía, read through libmdb's long-value handling.
    const TableData bib = file->readTable("Bibliografía");
    QCOMPARE(bib.rowCount(), std::size_t(1));
    QCOMPARE(bib.columns()[1].text(0),
        std::string_view(
            "Flora iberica. Plantas vasculares de la Península Ibérica e Islas Baleares."));
}

void TestJetFile::largeFixture()
{
    const auto file = JetFile::open(dataPath("names-40k.mdb"), "");
    const TableData taxa = file->readTable("Taxa");
    QCOMPARE(taxa.rowCount(), std::size_t(40000));
    QCOMPARE(file->readTable("Relación").rowCount(), std::size_t(12129));
    struct Row {
        std::size_t row;
        std::int64_t id;
        const char *name, *family;
        std::int64_t status;
    };
    // Rows from the start, the middle and the end. IDs count from 1 and rows from 0, so row 19999
    // has ID 20000; a page lost or read out of order would shift the later ones.
    for (const Row &r : {Row{0, 1, "Tabiosa diniensis Pau", "Fagaceae", 2},
             Row{1, 2, "Cermaus sethaus Kunth", "Cactaceae", 1},
             Row{19999, 20000, "Linoa gigiianus L.", "Rosaceae", 1},
             Row{39999, 40000, "Pafoleis sagamaiana Benth.", "Cyperaceae", 2}}) {
        QCOMPARE(taxa.columns()[0].integer(r.row), r.id);
        QCOMPARE(taxa.columns()[1].text(r.row), std::string_view(r.name));
        QCOMPARE(taxa.columns()[2].text(r.row), std::string_view(r.family));
        QCOMPARE(taxa.columns()[3].integer(r.row), r.status);
    }
}

// The Access 2003 copy (it has deleted rows) reads as the same rows.
void TestJetFile::sample2003EqualsSample()
{
    const auto a = JetFile::open(dataPath("sample.mdb"), "");
    const auto b = JetFile::open(dataPath("sample-2003.mdb"), "");
    for (const char *t : {"Taxa", "Relación", "Bibliografía"})
        compareTables(a->readTable(t), b->readTable(t));
}

void TestJetFile::tableNamesIgnoreCase()
{
    const auto file = JetFile::open(dataPath("sample.mdb"), "");
    for (const char *name : {"relación", "RELACIÓN", "Relación", "taxa", "bibliografÍa"})
        QCOMPARE(file->readTable(name).rowCount() > 0, true);
    // The table reports the name as the file spells it, not as the caller asked for it.
    QCOMPARE(file->readTable("RELACIÓN").name(), std::string("Relación"));
    // Case is all that may differ: a missing accent, a blank at the end and an empty name each
    // count as another table and give the error for a missing one.
    for (const char *name : {"Relacion", "NoSuchTable", "", "Taxa "})
        QCOMPARE(errorOf([&] { file->readTable(name); }), hr::kNoSuchTable);
}

// One JetFile read by several threads at once gives each the same rows.
void TestJetFile::readsFromManyThreads()
{
    const auto file = JetFile::open(dataPath("names-40k.mdb"), "");
    // The two tables to compare with are read on one thread, before any other reader starts.
    const TableData taxa = file->readTable("Taxa", 1);
    const TableData relacion = file->readTable("Relación", 1);
    // The vector has its full size before the first thread starts, and each thread writes just its
    // own slot, so no lock is needed. The optional lets a slot stay empty until then.
    std::vector<std::optional<TableData>> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = file->readTable(i % 2 ? "Relación" : "Taxa"); });
    // The slots may be read only after all the threads are joined: the join is what makes their
    // writes visible here.
    for (std::thread &t : threads)
        t.join();
    for (std::size_t i = 0; i < results.size(); ++i)
        compareTables(*results[i], i % 2 ? relacion : taxa);
}

// Jet 4 text bytes turned into UTF-8, the length counted first agreeing.
void TestJetFile::jetText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // These two bytes at the start mark compressed text, one byte for each character. Inside it, a
    // zero byte switches to UTF-16LE and another zero byte switches back. Text without the mark is
    // UTF-16LE throughout.
    const QByteArray ff("\xff\xfe");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("marker only") << ff << QString();
    // No mark, so this is UTF-16LE with half a unit, and the half is dropped.
    QTest::newRow("one odd byte") << QByteArray("A") << QString();
    QTest::newRow("UTF-16") << utf16le("Pinus") << "Pinus";
    QTest::newRow("compressed, Latin-1") << ff + "Ca\xf1\xe9" << QString::fromUtf8("Cañé");
    QTest::newRow("zero byte at the end") << ff + "ab" + QByteArray(1, '\0') << "ab";
    QTest::newRow("uncompressed run, odd end")
        << ff + "a" + QByteArray(1, '\0') + utf16le(QString::fromUtf8("ž")) + "x"
        << QString::fromUtf8("až");
    // ğ is U+011F, stored as 1F 01. The zero byte after it stands where the next unit would begin,
    // and so ends the run; "b" is again a single byte.
    QTest::newRow("back to compressed") << ff + "a" + QByteArray(1, '\0')
            + utf16le(QString::fromUtf8("ğ")) + QByteArray(1, '\0')
            + "b" << QString::fromUtf8("ağb");
    QTest::newRow("pair split by the end of a run")
        << ff + QByteArray(1, '\0') + utf16le(QString(QChar(0xD83C))) + QByteArray(1, '\0') + "z"
        << QString::fromUtf8("\uFFFDz");
    // The unit after a lone high surrogate is kept as a character of its own: the surrogate
    // becomes U+FFFD and "a" must not be swallowed with it.
    QTest::newRow("high then BMP")
        << utf16le(QString(QChar(0xD83C)) + "a") << QString::fromUtf8("\uFFFDa");
    QTest::newRow("low then high")
        << utf16le(QString(QChar(0xDF3F)) + QChar(0xD83C)) << QString::fromUtf8("\uFFFD\uFFFD");
    QTest::newRow("two pairs") << utf16le(QString::fromUtf8("🌿𝔸")) << QString::fromUtf8("🌿𝔸");
    // In text without the mark a zero byte switches nothing, and a zero unit does not end the
    // text.
    QTest::newRow("U+0000 kept") << utf16le(QString(QChar(0)) + "a") << QString(QChar(0)) + "a";
    // Long compressed runs, read eight bytes at a time, stopped inside a
    // word by a letter above U+007F or by a switch to UTF-16.
    QTest::newRow("long compressed, Latin-1 inside")
        << ff + "Quercus robur L. subsp. p\xe9traea" + QByteArray(20, 'x')
        << QString::fromUtf8("Quercus robur L. subsp. pétraea") + QString(20, 'x');
    // "Abies alba Mil" has 14 letters, so counted from the end of the mark the switch is the
    // seventh byte of the second group of eight, with the first byte of ž right behind it.
    QTest::newRow("long compressed, UTF-16 inside") << ff + "Abies alba Mil" + QByteArray(1, '\0')
            + utf16le(QString::fromUtf8("ž")) + QByteArray(1, '\0')
            + "ler, a long name" << QString::fromUtf8("Abies alba Milžler, a long name");
}

void TestJetFile::jetText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto n = static_cast<std::size_t>(bytes.size());
    const std::size_t length = orv::jet::jetTextLength(p, n);
    // No input byte may need more than two bytes of output: a Latin-1 letter above U+007F turns
    // one byte into two, a UTF-16 unit two into at most three, and a pair four into four.
    QVERIFY(length <= 2 * n);
    // The eight extra characters are a guard: if the conversion writes more than the length
    // counted first, some of them change, and the check of the tail fails.
    std::string out(length + 8, '#');
    QCOMPARE(orv::jet::jetTextToUtf8(p, n, out.data()), length);
    QCOMPARE(out.substr(length), std::string(8, '#'));
    QCOMPARE(QString::fromUtf8(out.data(), static_cast<qsizetype>(length)), text);
}

// Names with characters beyond U+FFFF, compressed and uncompressed, and
// surrogates that are not half of a pair, patched over names of the same
// length in a copy of sample.mdb: read as written (lone surrogates as
// U+FFFD), by the reader and through the program's names query.
void TestJetFile::charactersBeyondTheBmp()
{
    QByteArray bytes = readAll(testsupport::fixture(QStringLiteral("sample.mdb")));
    const QByteArray ff = QByteArray("\xff\xfe");
    auto compressed = [&](const QString &latin1) { return latin1.toLatin1(); };
    // Wraps a text as an uncompressed run inside compressed text, with a zero byte to enter it and
    // one to leave it.
    auto run
        = [&](const QString &s) { return QByteArray(1, '\0') + utf16le(s) + QByteArray(1, '\0'); };
    struct Patch {
        const char *was;
        QByteArray bytes;
        QString is;
    };
    const QString herb = QString::fromUtf8("🌿");
    // Each replacement has exactly the size of the stored name, mark included, because the offsets
    // in the row and page are not rewritten. "Abies alba Mill." takes 2 + 16 = 18 bytes, and
    // "Salvia " with the herb is 7 + 2 units, also 18.
    const std::vector<Patch> patches = {
        // Uncompressed UTF-16LE, a surrogate pair at the end.
        {"Abies alba Mill.", utf16le("Salvia " + herb), "Salvia " + herb},
        // Compressed, with an uncompressed run of two pairs in the middle.
        {"Abies pectinata (Lam.) DC.",
            ff + "Ab" + run(herb + QString::fromUtf8("𝔸")) + "cd" + QByteArray(12, 'x'),
            "Ab" + herb + QString::fromUtf8("𝔸") + "cd" + QString(12, 'x')},
        // Lone high and low surrogates, and a high one at the very end.
        {"Abies pinsapo Boiss.",
            utf16le(QString("a") + QChar(0xD800) + "b" + QChar(0xDC00) + "cdefgh" + QChar(0xD83C)),
            QString::fromUtf8("a\uFFFDb\uFFFDcdefgh\uFFFD")},
        // Latin-1 letters in compressed runs, a letter of U+0100 and up and
        // a pair in an uncompressed run.
        {"Abies religiosa (Kunth) Schltdl. & Cham.",
            ff + compressed(QString::fromUtf8("Aloe é ß")) + run(QString::fromUtf8("ľ𠀁")) + "!"
                + QByteArray(23, 'z'),
            QString::fromUtf8("Aloe é ßľ𠀁!") + QString(23, 'z')},
        // Uncompressed with an odd last byte, which is dropped.
        {"Pinus religiosa Kunth", utf16le("Pinus " + herb + "abc") + "A", "Pinus " + herb + "abc"},
    };
    // The header line is skipped and the second field kept, which is the name, so the list follows
    // the table's row order.
    QStringList expected = testsupport::lines(kData + "/sample.taxa.tsv").mid(1);
    for (QString &line : expected)
        line = line.section('\t', 1, 1);
    for (const Patch &p : patches) {
        const QByteArray was = ff + QByteArray(p.was);
        QCOMPARE(p.bytes.size(), was.size());
        // The stored name must occur exactly once in the file. A second match could mean that the
        // bytes patched belong to some other text.
        const qsizetype at = bytes.indexOf(was);
        QVERIFY2(at >= 0 && bytes.indexOf(was, at + 1) < 0, p.was);
        bytes.replace(at, was.size(), p.bytes);
        // The new name takes the old one's place, so the comparison below still checks the order
        // of the rows.
        expected[expected.indexOf(QString::fromUtf8(p.was))] = p.is;
    }

    const auto file = JetFile::openBuffer(bytes.toStdString(), "");
    // One reading on a single thread and one on four, as the same text must come out however the
    // pages are shared out.
    for (unsigned threads : {1u, 4u}) {
        const TableData taxa = file->readTable("Taxa", threads);
        QStringList names;
        for (std::size_t r = 0; r < taxa.rowCount(); ++r) {
            const std::string_view t = taxa.columns()[1].text(r);
            names << QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
        }
        QCOMPARE(names, expected);
    }

    orv::Connection connection;
    connection.OpenBuffer(bytes.toStdString());
    orv::Recordset rs;
    rs.Open(Consultas::Nombres(), connection);
    QStringList listed;
    for (; !rs.Eof(); rs.MoveNext())
        listed << Consultas::LeerTexto(rs.Fields(1));
    rs.Close();
    // The names from the query are checked by count and total, not by position, so this part does
    // not depend on the order in which the query returns them.
    for (const Patch &p : patches)
        QCOMPARE(listed.count(p.is), 1);
    QCOMPARE(listed.size(), expected.size());
}

// Makes a main() with no more than a QCoreApplication, so no display is needed. The .moc include
// has to follow because the class with Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestJetFile)
#include "tst_jetfile.moc"
