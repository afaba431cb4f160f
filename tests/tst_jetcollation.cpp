// The engine's General sort order: the order of every fixture's names, through
// the sort alone and through the program's names query, the ranks for ORDER
// BY, and damaged UTF-8 and memory (its rules one by one are in
// tst_jetcollationpairs.cpp).
#include "Consultas.h"
#include "jet/JetCollation.h"
#include "parallel/Parallel.h"
#include "sql/Connection.h"
#include "sql/Recordset.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>

using orv::ColumnData;
using orv::JetCollation;

// The address sanitizer keeps operator new to itself; there the
// out-of-memory test is skipped.
#if defined(__SANITIZE_ADDRESS__)
#define ORV_REPLACE_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang shows the sanitizer through __has_feature. The test for it is nested because a compiler
// without that macro could not parse the call in the same condition.
#define ORV_REPLACE_NEW 0
#endif
#endif
#ifndef ORV_REPLACE_NEW
// The macro is defined in every build, as 0 or 1, so it serves both the #if around the operators
// and the plain if in workerOutOfMemoryReachesCaller().
#define ORV_REPLACE_NEW 1
#endif

// Allocations on threads other than the test's own fail while this is set:
// the way to run a collation worker out of memory. The test's own thread is
// slowed down meanwhile, so that the workers take some of the work.
namespace {
// Atomic because the test thread sets it while workers may be reading it in allocate(). It is
// false except around one sort, so the other tests allocate normally.
std::atomic<bool> gFailWorkerAllocations{false};
// Set in initTestCase() and read only while gFailWorkerAllocations is true. Until it is set it
// holds the id of no thread, and then the test's own allocations would fail too.
std::thread::id gTestThread;
} // namespace

#if ORV_REPLACE_NEW
namespace {

// Every replaced form of operator new comes through here, for the whole test program, including
// Qt's and the standard library's calls to them. With the flag off it is malloc plus the
// std::bad_alloc that operator new owes its callers.
void *allocate(std::size_t size)
{
    if (gFailWorkerAllocations.load(std::memory_order_relaxed)) {
        if (std::this_thread::get_id() != gTestThread)
            throw std::bad_alloc();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // malloc(0) may return null, which would pass for memory running out, so a request for 0 bytes
    // asks for 1.
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

void *operator new(std::size_t size)
{
    return allocate(size);
}
void *operator new[](std::size_t size)
{
    return allocate(size);
}
// Memory from allocate() comes from malloc, so each form of delete has to be replaced as well and
// hand it to free.
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
// The sized forms ignore the size, since free needs only the pointer. They release memory from the
// same allocate() as the unsized ones.
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
#endif

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(ORV_TEST_DATA "/") + name;
}

// Splits at line feeds only and gives an empty list if the file cannot be opened. Empty lines
// inside the file are kept as entries.
QList<QByteArray> fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = f.readAll().split('\n');
    // A final line feed leaves one empty piece after the split: "a\nb\n" gives "a", "b" and "".
    // Just that one is dropped.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// One line of an .order.tsv list: the rank and the name, unescaped
// (\t \n \r \\ \uXXXX).
struct Ranked {
    // Names that the engine holds equal share a rank; rankedOrder() relies on that to tell a tie
    // from a step.
    int rank = 0;
    QByteArray name;
};

QList<Ranked> rankedList(const QString &path)
{
    QList<Ranked> out;
    for (const QByteArray &line : fileLines(path)) {
        // Only the first tab parts rank from name, so the number must come first on the line.
        const qsizetype tab = line.indexOf('\t');
        Ranked r;
        r.rank = line.left(tab).toInt();
        QString name;
        const QString escaped = QString::fromUtf8(line.mid(tab + 1));
        // Copies the text and turns each escape into its character. The index is moved on inside
        // the body as well, past the characters an escape uses up.
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            const QChar c = escaped[i];
            // A backslash that ends the line has nothing to escape and stays as it is.
            if (c != QLatin1Char('\\') || i + 1 == escaped.size()) {
                name += c;
                continue;
            }
            const QChar e = escaped[++i];
            if (e == QLatin1Char('t'))
                name += QLatin1Char('\t');
            else if (e == QLatin1Char('n'))
                name += QLatin1Char('\n');
            else if (e == QLatin1Char('r'))
                name += QLatin1Char('\r');
            else if (e == QLatin1Char('u')) {
                // Gives one UTF-16 code unit, so a character beyond U+FFFF takes two escapes in a
                // row, one for each surrogate.
                name += QChar(char16_t(escaped.mid(i + 1, 4).toUShort(nullptr, 16)));
                i += 4;
            } else
                name += e;
        }
        // Converted only when the name is complete: surrogates appended one at a time have to
        // stand together to become one UTF-8 sequence.
        r.name = name.toUtf8();
        out << r;
    }
    return out;
}

// The column "Taxa" of a tab-separated fixture, in table order; an empty
// cell is a Null.
ColumnData taxaFromTsv(const QString &path)
{
    ColumnData column("Taxa", ColumnData::Type::Text);
    const QList<QByteArray> lines = fileLines(path);
    if (lines.isEmpty())
        return column;
    // The column is found by its heading, so its place in the fixture may change.
    const qsizetype at = lines.first().split('\t').indexOf("Taxa");
    // Starts after the heading line, so line i becomes row i - 1 of the column, the number that
    // sortedOrder() gives back.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // value() gives an empty cell where the line has too few, and that row then becomes a Null
        // like any empty cell.
        const QByteArray cell = lines[i].split('\t').value(at);
        if (cell.isEmpty())
            column.appendNull();
        else
            column.appendText(cell.toStdString());
    }
    return column;
}

// The names of a Jet file as the program lists them: its names query run
// through the connection, in the order it gives.
QList<QByteArray> namesThroughQuery(const QString &path)
{
    orv::Connection connection;
    connection.Open("Provider=Microsoft.Jet.OLEDB.4.0; User ID=Admin; Data Source="
        + orv::quoteConnectionValue(QFile::encodeName(path).toStdString())
        + ";Jet OLEDB:Database Password=;");
    orv::Recordset rs;
    rs.Open(Consultas::Nombres(), connection);
    QList<QByteArray> names;
    while (!rs.Eof()) {
        names << Consultas::LeerTexto(rs.Fields(1)).toUtf8();
        rs.MoveNext();
    }
    rs.Close();
    connection.Close();
    return names;
}

// The non-Null texts of `column` in the order of `rows`; fails if a Null
// comes after a text.
QList<QByteArray> textsInOrder(const ColumnData &column, const std::vector<std::uint32_t> &rows)
{
    // Turns row numbers into texts that can be compared with an order file. Nulls at the front are
    // left out, because the file lists only the texts.
    QList<QByteArray> texts;
    for (std::uint32_t row : rows) {
        if (column.isNull(row)) {
            // The message is returned as the only entry, so that the caller's comparison with the
            // expected names fails and shows it.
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
    // compare() and std::string::compare() promise only the sign of their result, so it is brought
    // to -1, 0 or 1: for -7 this is 0 - 1 = -1.
    return (v > 0) - (v < 0);
}

int keyOrder(const QByteArray &a, const QByteArray &b)
{
    // appendSortKey() adds to the string it is given, so both start empty. std::string::compare()
    // then orders the keys as unsigned bytes, with a key that is the beginning of another coming
    // first.
    std::string ka, kb;
    JetCollation::general().appendSortKey(a.toStdString(), ka);
    JetCollation::general().appendSortKey(b.toStdString(), kb);
    return sign(ka.compare(kb));
}

} // namespace

class tst_JetCollation : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { gTestThread = std::this_thread::get_id(); }
    void fixtureOrder_data();
    void fixtureOrder();
    void names40kOrder();
    void rankedOrder_data();
    void rankedOrder();
    void equalTextsKeepRowOrder();
    void largeColumnWithTies();
    void damagedUtf8_data();
    void damagedUtf8();
    void workerOutOfMemoryReachesCaller();
};

void tst_JetCollation::fixtureOrder_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"sample", "sample-deleted", "collation", "collation-chars",
             "odd-text-status", "odd-double-status", "empty"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Sorting a fixture's names in table order gives its order file.
void tst_JetCollation::fixtureOrder()
{
    QFETCH(QString, name);
    // The rows are in table order, so the order file's sequence has to come from sortedOrder();
    // for ties it also shows that table order is kept.
    const ColumnData column = taxaFromTsv(fixture(name + QLatin1String(".taxa.tsv")));
    const QList<QByteArray> expected = fileLines(fixture(name + QLatin1String(".order.txt")));
    QCOMPARE(textsInOrder(column, JetCollation::general().sortedOrder(column)), expected);
}

// Large enough for the parallel path, through the names query.
void tst_JetCollation::names40kOrder()
{
    QCOMPARE(namesThroughQuery(fixture(QStringLiteral("names-40k.mdb"))),
        fileLines(fixture(QStringLiteral("names-40k.order.txt"))));
}

void tst_JetCollation::rankedOrder_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"collation-bmp", "collation-letters", "collation-marks",
             "collation-pairs", "collation-context", "collation-nonbmp"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The names query lists the file's names as the engine's index does, ties
// in table order; compare() and the ranks agree with the list's ranks. The
// lists were written by another Jet writer, ordered by its index on
// Taxa.Taxa: every BMP character alone between letters (bmp) and between
// two pairs of letters (pairs, which tells a letter of its own from an
// accent or a character left out), letters, marks, names that mix them with
// blanks, quotes, dashes, ligatures and characters beyond U+FFFF (context),
// and words with and without characters beyond U+FFFF (nonbmp).
void tst_JetCollation::rankedOrder()
{
    QFETCH(QString, name);
    const QList<Ranked> expected = rankedList(fixture(name + QLatin1String(".order.tsv")));
    QVERIFY(expected.size() >= 10000);
    const QList<QByteArray> names = namesThroughQuery(fixture(name + QLatin1String(".mdb")));
    QCOMPARE(names.size(), expected.size());
    ColumnData column("Taxa", ColumnData::Type::Text);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i] != expected[i].name)
            QFAIL(qPrintable(
                QStringLiteral("line %1: %2, expected %3")
                    .arg(i + 1)
                    .arg(QString::fromUtf8(names[i]), QString::fromUtf8(expected[i].name))));
        column.appendText(names[i].toStdString());
    }
    const JetCollation &jet = JetCollation::general();
    std::vector<std::uint32_t> ranks;
    jet.sortedOrder(column, &ranks);
    for (qsizetype i = 1; i < names.size(); ++i) {
        const int want = expected[i - 1].rank == expected[i].rank ? 0 : -1;
        const auto a = std::size_t(i - 1), b = std::size_t(i);
        if (sign(jet.compare(column.text(a), column.text(b))) != want
            || sign(int(ranks[a]) - int(ranks[b])) != want)
            QFAIL(qPrintable(QStringLiteral("lines %1 and %2: %3, %4 should compare %5")
                                 .arg(i)
                                 .arg(i + 1)
                                 .arg(QString::fromUtf8(names[i - 1]), QString::fromUtf8(names[i]))
                                 .arg(want)));
    }
}

// Texts equal in the order keep their row order, Nulls first; their ranks
// are equal.
void tst_JetCollation::equalTextsKeepRowOrder()
{
    ColumnData column("Taxa", ColumnData::Type::Text);
    for (const char *t : {"XAC", "Xa-c", "xac", "", "Xac "})
        column.appendText(t);
    column.appendNull();
    std::vector<std::uint32_t> ranks;
    // Row 5 is the Null and row 3 the empty text. Rows 0, 2 and 4 are equal, since case and the
    // trailing blank do not count, and stay in row order. Row 1 comes last for its hyphen.
    const std::vector<std::uint32_t> expected{5, 3, 0, 2, 4, 1};
    QCOMPARE(JetCollation::general().sortedOrder(column, &ranks), expected);
    // Indexed by row, not by place in the order: row 0 has rank 2, after the Null (0) and the
    // empty text (1). The three equal rows share 2, and the next rank is 3, with no gap for the
    // ties.
    const std::vector<std::uint32_t> expectedRanks{2, 3, 2, 1, 2, 0};
    QCOMPARE(ranks, expectedRanks);
}

// A column split between threads, with many texts equal or sharing long
// key prefixes, sorts as a stable sort by compare() does, and its ranks
// compare as compare() does.
void tst_JetCollation::largeColumnWithTies()
{
    // Some entries are equal in the order, such as the first two, or "Æ" and "ae". Others part
    // only late in the key or by an accent or a hyphen, so a comparison of short key prefixes
    // cannot settle them.
    const char *const pool[] = {"Quercus ilex subsp. rotundifolia (Lam.) O.Schwarz",
        "QUERCUS ILEX subsp. rotundifolia (Lam.) O.Schwarz",
        "Quercus ilex subsp. rotundifolia (Lam.) O. Schwarz",
        "Quercus ilex subsp. rotundifolia (Lám.) O.Schwarz",
        "Quercus ilex subsp. rotundifolia (Lam.) O.-Schwarz",
        "Quercus ilex subsp. ballota (Desf.) Samp.", "Quercus ilex", "Quercus ilex L.",
        "Quercus-ilex L.", "Quercus ilex L", "Quercus ilex L. ", "Pinus", "Æ", "ae", "a"};
    ColumnData column("Taxa", ColumnData::Type::Text);
    // The seed is fixed and the standard defines the generator's sequence, so every run sorts the
    // same column.
    std::mt19937 random(7);
    for (int i = 0; i < 60000; ++i) {
        // One value more than the pool has entries: with 15 texts, 0 to 14 pick a text and 15 a
        // Null, about one row in 16.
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
    auto order = [&](std::uint32_t a, std::uint32_t b) {
        // A Null comes before any text and equals another Null: for a Null a and a text b this is
        // 0 - 1 = -1. It also keeps text() from being asked for a Null row.
        if (column.isNull(a) || column.isNull(b))
            return int(column.isNull(b)) - int(column.isNull(a));
        return jet.compare(column.text(a), column.text(b));
    };
    // Starts from the row numbers in ascending order, so stability leaves equal texts in row
    // order, as sortedOrder() has to.
    std::stable_sort(expected.begin(), expected.end(),
        [&](std::uint32_t a, std::uint32_t b) { return order(a, b) < 0; });
    std::vector<std::uint32_t> ranks;
    QVERIFY(jet.sortedOrder(column, &ranks) == expected);
    QCOMPARE(ranks[expected.front()], 0u);
    for (std::size_t i = 1; i < expected.size(); ++i) {
        const std::uint32_t a = expected[i - 1], b = expected[i];
        // Ranks go up by exactly one at each change and not at all within a tie. A step down would
        // wrap to a large unsigned number and fail as well.
        QCOMPARE(ranks[b] - ranks[a], order(a, b) == 0 ? 0u : 1u);
    }
}

void tst_JetCollation::damagedUtf8_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::newRow("stray byte") << QByteArray("a\xFFz");
    QTest::newRow("lone continuation") << QByteArray("a\x80z");
    QTest::newRow("truncated pair") << QByteArray("a\xC3z");
    QTest::newRow("truncated triple") << QByteArray("a\xE2\x80z");
    // These three bytes would encode U+D800, a surrogate, which UTF-8 does not allow. As U+FFFD
    // has no weight, it makes no difference here how many of them the bytes become.
    QTest::newRow("encoded surrogate") << QByteArray("a\xED\xA0\x80z");
}

// Invalid UTF-8 reads as U+FFFD.
void tst_JetCollation::damagedUtf8()
{
    QFETCH(QByteArray, damaged);
    const QByteArray replaced("a\uFFFDz");
    QCOMPARE(JetCollation::general().compare(damaged.toStdString(), replaced.toStdString()), 0);
    QCOMPARE(keyOrder(damaged, replaced), 0);
}

// Memory running out in a worker thread is thrown to the caller, as
// std::bad_alloc, and the next sort works.
void tst_JetCollation::workerOutOfMemoryReachesCaller()
{
    if (!ORV_REPLACE_NEW)
        QSKIP("the address sanitizer keeps operator new to itself");
    // With no threads to spare the sort makes its allocations on the test's own thread, where none
    // is made to fail.
    if (orv::parallel::threadBudget() == 0)
        QSKIP("needs a second CPU");
    ColumnData column("Taxa", ColumnData::Type::Text);
    // 7919 shares no factor with 200000, so the remainders are all different and out of order. The
    // largest product, 199999 * 7919 = 1583792081, still fits an int; from about 271000 rows on it
    // would not.
    for (int i = 0; i < 200000; ++i)
        column.appendText("Quercus ilex subsp. " + std::to_string(i * 7919 % 200000));
    bool thrown = false;
    // Set only once the column is built, so that filling it is not slowed by the wait in
    // allocate().
    gFailWorkerAllocations = true;
    try {
        JetCollation::general().sortedOrder(column);
    } catch (const std::bad_alloc &) {
        thrown = true;
    }
    // Cleared before the checks, since a failing QVERIFY leaves the function at once and the flag
    // would stay set for whatever runs next.
    gFailWorkerAllocations = false;
    QVERIFY(thrown);
    // The same sort again with memory available: every row has to come back, so the failed run has
    // left nothing behind that stops the next.
    QCOMPARE(JetCollation::general().sortedOrder(column).size(), column.size());
}

QTEST_GUILESS_MAIN(tst_JetCollation)
#include "tst_jetcollation.moc"
