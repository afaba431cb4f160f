// The engine's General sort order: the order of every fixture's names, the
// rules it is made of, agreement between compare(), the sort keys and
// sortedOrder(), and damaged UTF-8.
#include "jet/JetCollation.h"

#include <QFile>
#include <QTest>

#include <mdbtools.h>

#include <algorithm>
#include <random>

using orv::ColumnData;
using orv::JetCollation;

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(ORV_TEST_DATA "/") + QLatin1String(name);
}

QList<QByteArray> fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The column "Taxa" of a tab-separated fixture, in table order; an empty
// cell is a Null.
ColumnData taxaFromTsv(const QString &path)
{
    ColumnData column("Taxa", ColumnData::Type::Text);
    const QList<QByteArray> lines = fileLines(path);
    if (lines.isEmpty())
        return column;
    const qsizetype at = lines.first().split('\t').indexOf("Taxa");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray cell = lines[i].split('\t').value(at);
        if (cell.isEmpty())
            column.appendNull();
        else
            column.appendText(cell.toStdString());
    }
    return column;
}

// The column "Taxa" of the table Taxa of a Jet file, in table order, read
// with libmdb directly.
ColumnData taxaFromMdb(const QString &path)
{
    ColumnData column("Taxa", ColumnData::Type::Text);
    MdbHandle *mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        return column;
    char name[] = "Taxa"; // the table's name and its column's
    MdbTableDef *table
        = mdb_read_catalog(mdb, MDB_TABLE) ? mdb_read_table_by_name(mdb, name, MDB_TABLE) : nullptr;
    if (table) {
        mdb_read_columns(table);
        mdb_rewind_table(table);
        QByteArray value(MDB_BIND_SIZE, '\0');
        int length = 0;
        if (mdb_bind_column_by_name(table, name, value.data(), &length) != -1) {
            while (mdb_fetch_row(table))
                column.appendText(std::string_view(value.constData(), std::size_t(length)));
        }
        mdb_free_tabledef(table);
    }
    mdb_close(mdb);
    return column;
}

// The non-Null texts of `column` in the order of `rows`; fails if a Null
// comes after a text.
QList<QByteArray> textsInOrder(const ColumnData &column, const std::vector<std::uint32_t> &rows)
{
    QList<QByteArray> texts;
    for (std::uint32_t row : rows) {
        if (column.isNull(row)) {
            if (!texts.isEmpty())
                return {"a Null after a text"};
            continue;
        }
        const std::string_view t = column.text(row);
        texts << QByteArray(t.data(), qsizetype(t.size()));
    }
    return texts;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

int keyOrder(const QByteArray &a, const QByteArray &b)
{
    std::string ka, kb;
    JetCollation::general().appendSortKey(a.toStdString(), ka);
    JetCollation::general().appendSortKey(b.toStdString(), kb);
    return sign(ka.compare(kb));
}

} // namespace

class tst_JetCollation : public QObject {
    Q_OBJECT

private slots:
    void fixtureOrder_data();
    void fixtureOrder();
    void names40kOrder();
    void pairs_data();
    void pairs();
    void equalTextsKeepRowOrder();
    void largeColumnWithTies();
    void damagedUtf8_data();
    void damagedUtf8();
};

void tst_JetCollation::fixtureOrder_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name :
        {"sample", "collation", "collation-chars", "odd-text-status", "odd-double-status", "empty"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Sorting a fixture's names in table order gives its order file.
void tst_JetCollation::fixtureOrder()
{
    QFETCH(QString, name);
    const ColumnData column = taxaFromTsv(fixture("") + name + QLatin1String(".taxa.tsv"));
    const QList<QByteArray> expected = fileLines(fixture("") + name + QLatin1String(".order.txt"));
    QCOMPARE(textsInOrder(column, JetCollation::general().sortedOrder(column)), expected);
}

// Large enough for the parallel path.
void tst_JetCollation::names40kOrder()
{
    const ColumnData column = taxaFromMdb(fixture("names-40k.mdb"));
    QCOMPARE(column.size(), std::size_t(40000));
    QCOMPARE(textsInOrder(column, JetCollation::general().sortedOrder(column)),
        fileLines(fixture("names-40k.order.txt")));
}

void tst_JetCollation::pairs_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("case ignored") << QByteArray("Xac") << QByteArray("xAC") << 0;
    QTest::newRow("case ignored, accented") << QByteArray("Ñu") << QByteArray("ñU") << 0;
    QTest::newRow("shorter first") << QByteArray("X") << QByteArray("x ") << -1;
    QTest::newRow("accent after the letters") << QByteArray("Ça") << QByteArray("Cb") << -1;
    QTest::newRow("accent decides a tie") << QByteArray("Ca") << QByteArray("Ça") << -1;
    QTest::newRow("ñ is an n") << QByteArray("Ñu") << QByteArray("Nz") << -1;
    QTest::newRow("acute < grave") << QByteArray("á") << QByteArray("à") << -1;
    QTest::newRow("diaeresis < tilde") << QByteArray("ä") << QByteArray("ã") << -1;
    QTest::newRow("tilde < ring") << QByteArray("ã") << QByteArray("å") << -1;
    QTest::newRow("apostrophe after plain") << QByteArray("Xac") << QByteArray("Xa'c") << -1;
    QTest::newRow("apostrophe < hyphen") << QByteArray("Xa'c") << QByteArray("Xa-c") << -1;
    QTest::newRow("hyphen < en dash") << QByteArray("Xa-c") << QByteArray("Xa–c") << -1;
    QTest::newRow("dash < accent") << QByteArray("Xa–c") << QByteArray("Xác") << -1;
    QTest::newRow("soft hyphen ignored") << QByteArray("Xa\u00ADd") << QByteArray("Xac") << 1;
    QTest::newRow("hyphen ignored")
        << QByteArray("Robinia pseudoacacia L.") << QByteArray("Robinia pseudo-acacia L.") << -1;
    QTest::newRow("space < ampersand") << QByteArray(" ") << QByteArray("&") << -1;
    QTest::newRow("parenthesis < full stop") << QByteArray("(") << QByteArray(".") << -1;
    QTest::newRow("full stop < times") << QByteArray(".") << QByteArray("×") << -1;
    QTest::newRow("symbol < digit") << QByteArray("×") << QByteArray("0") << -1;
    QTest::newRow("plus after quotes") << QByteArray("„") << QByteArray("+") << -1;
    QTest::newRow("digit < letter") << QByteArray("9") << QByteArray("a") << -1;
    QTest::newRow("space counts") << QByteArray("Xa c") << QByteArray("Xab") << -1;
    QTest::newRow("Æ is AE") << QByteArray("Æa") << QByteArray("aea") << 0;
    QTest::newRow("ß is ss") << QByteArray("ß") << QByteArray("SS") << 0;
    QTest::newRow("þ is th") << QByteArray("þa") << QByteArray("tha") << 0;
    QTest::newRow("ŀ is an l") << QByteArray("ŀb") << QByteArray("lc") << -1;
}

// compare() and the sort keys agree, both ways round.
void tst_JetCollation::pairs()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, order);
    const JetCollation &jet = JetCollation::general();
    QCOMPARE(sign(jet.compare(a.toStdString(), b.toStdString())), order);
    QCOMPARE(sign(jet.compare(b.toStdString(), a.toStdString())), -order);
    QCOMPARE(keyOrder(a, b), order);
}

// Texts equal in the order keep their row order, Nulls first.
void tst_JetCollation::equalTextsKeepRowOrder()
{
    ColumnData column("Taxa", ColumnData::Type::Text);
    for (const char *t : {"XAC", "Xa-c", "xac", "", "Xac"})
        column.appendText(t);
    column.appendNull();
    const std::vector<std::uint32_t> expected{5, 3, 0, 2, 4, 1};
    QCOMPARE(JetCollation::general().sortedOrder(column), expected);
}

// A column split between threads, with many texts equal or sharing long
// key prefixes, sorts as a stable sort by compare() does.
void tst_JetCollation::largeColumnWithTies()
{
    const char *const pool[] = {"Quercus ilex subsp. rotundifolia (Lam.) O.Schwarz",
        "QUERCUS ILEX subsp. rotundifolia (Lam.) O.Schwarz",
        "Quercus ilex subsp. rotundifolia (Lam.) O. Schwarz",
        "Quercus ilex subsp. rotundifolia (Lám.) O.Schwarz",
        "Quercus ilex subsp. rotundifolia (Lam.) O.-Schwarz",
        "Quercus ilex subsp. ballota (Desf.) Samp.", "Quercus ilex", "Quercus ilex L.",
        "Quercus-ilex L.", "Quercus ilex L", "Pinus"};
    ColumnData column("Taxa", ColumnData::Type::Text);
    std::mt19937 random(7);
    for (int i = 0; i < 60000; ++i) {
        const std::size_t pick = random() % (std::size(pool) + 1);
        if (pick == std::size(pool))
            column.appendNull();
        else
            column.appendText(pool[pick]);
    }
    std::vector<std::uint32_t> expected(column.size());
    for (std::uint32_t i = 0; i < expected.size(); ++i)
        expected[i] = i;
    const JetCollation &jet = JetCollation::general();
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (column.isNull(a) || column.isNull(b))
            return column.isNull(a) && !column.isNull(b);
        return jet.compare(column.text(a), column.text(b)) < 0;
    });
    QVERIFY(jet.sortedOrder(column) == expected);
}

void tst_JetCollation::damagedUtf8_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::newRow("stray byte") << QByteArray("a\xFFz");
    QTest::newRow("lone continuation") << QByteArray("a\x80z");
    QTest::newRow("truncated pair") << QByteArray("a\xC3z");
    QTest::newRow("truncated triple") << QByteArray("a\xE2\x80z");
}

// Invalid UTF-8 reads as U+FFFD.
void tst_JetCollation::damagedUtf8()
{
    QFETCH(QByteArray, damaged);
    const QByteArray replaced("a\uFFFDz");
    QCOMPARE(JetCollation::general().compare(damaged.toStdString(), replaced.toStdString()), 0);
    QCOMPARE(keyOrder(damaged, replaced), 0);
}

QTEST_GUILESS_MAIN(tst_JetCollation)
#include "tst_jetcollation.moc"
