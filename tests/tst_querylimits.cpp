// The limits on a query's work: heavy but sound lookups finish, rows that
// all join with each other are stopped, and the limits grow with the
// database.
#include "SqlTestSupport.h"
#include "TestData.h"
#include "jet/ComError.h"
#include "sql/QueryMeter.h"

#include <QtTest>

using namespace orv;
using namespace sqltest;

using testsupport::errorOf;

class TestQueryLimits : public QObject {
    Q_OBJECT

private slots:
    void init();

    void heavyLookupsSucceed_data();
    void heavyLookupsSucceed();
    void rowsThatAllJoinAreStopped_data();
    void rowsThatAllJoinAreStopped();
    void limitsGrowWithTheDatabase();
    void recursiveQueryIsStopped();

private:
    std::string samplePath() const { return fixture("sample.mdb").toStdString(); }
    Connection sample_;
};

void TestQueryLimits::init()
{
    if (sample_.State() == 0)
        sample_.Open(connectionString(samplePath()));
}

// Lookups that are legitimately heavy finish with every row, in order: the
// limits on a query's work leave room for a correct name with thousands of
// long synonyms, and for the names query on a large list. Sorting them
// keeps its data in memory: SQLite opens no file (it would open a nameless
// temporary one to spill a sort larger than its cache, a few MB).
void TestQueryLimits::heavyLookupsSucceed_data()
{
    QTest::addColumn<int>("synonyms");
    QTest::addColumn<int>("length");
    QTest::newRow("10,000 synonyms of 255 characters") << 10000 << 255;
    QTest::newRow("50,000 synonyms of 30 characters") << 50000 << 30;
}

void TestQueryLimits::heavyLookupsSucceed()
{
    QFETCH(int, synonyms);
    QFETCH(int, length);
    CountingFiles::install();
    Connection c;
    c.OpenTables(manySynonyms(synonyms, length));
    const int before = CountingFiles::opened;
    const QStringList names = column(c, synonymsQuery("0"));
    QCOMPARE(CountingFiles::opened - before, 0);
    QCOMPARE(names.size(), synonyms);
    for (int i = 1; i < names.size(); ++i)
        QVERIFY2(names[i - 1] < names[i], qPrintable(names[i]));
    QCOMPARE(column(c, namesQuery(), 1).size(), synonyms + 1);
    for (int id = 1; id <= synonyms; id += synonyms / 7)
        QCOMPARE(column(c, correctNamesQuery(std::to_string(id))).size(), 1);

    // A large list from a file: every name, then lookups.
    Connection file;
    file.Open(connectionString(fixture(QStringLiteral("names-40k.mdb")).toStdString()));
    QCOMPARE(column(file, namesQuery(), 1).size(), 40000);
}

// Taxa rows that share one ID and Relación rows that link it to itself: the
// synonyms query would give rows * links * rows rows of one name. It is
// stopped with hr::kUnspecifiedError after a bounded number of rows, before
// any sort of them, long or short names alike, and opens no temporary file.
// The connection answers the next query as before.
void TestQueryLimits::rowsThatAllJoinAreStopped_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("length");
    QTest::newRow("130,000 rows of a 255-character name") << 100 << 13 << 255;
    QTest::newRow("130,000 rows of a 4,000-character memo") << 100 << 13 << 4000;
    QTest::newRow("2.5 billion rows of a 6-character name") << 1428 << 1255 << 6;
}

void TestQueryLimits::rowsThatAllJoinAreStopped()
{
    QFETCH(int, rows);
    QFETCH(int, links);
    QFETCH(int, length);
    CountingFiles::install();
    Connection c;
    c.OpenTables(rowsThatAllJoin(rows, links, length));
    const int before = CountingFiles::opened;
    int read = 0;
    const long error = errorOf([&] {
        Recordset rs;
        rs.Open(synonymsQuery("1"), c);
        for (; !rs.Eof(); rs.MoveNext())
            ++read;
    });
    QCOMPARE(error, hr::kUnspecifiedError);
    QCOMPARE(read, 0);
    QCOMPARE(CountingFiles::opened - before, 0);
    QCOMPARE(column(c, statusQuery("1")).size(), rows);
}

// The limits are the fixed allowances plus the per-row ones and the
// database's text: a larger file allows more, a small one stays small.
void TestQueryLimits::limitsGrowWithTheDatabase()
{
    const auto tables = manySynonyms(999, 20); // 1,000 Taxa rows, 999 Relación rows
    const QueryMeter meter(tables);
    QCOMPARE(meter.limits().values, QueryMeter::kBaseValues + 1999 * QueryMeter::kValuesPerRow);
    QCOMPARE(meter.limits().work, QueryMeter::kBaseWork + 1999 * QueryMeter::kWorkPerRow);
    QCOMPARE(meter.limits().textBytes, QueryMeter::kBaseTextBytes + std::size_t(1000) * 20);
}

// A query that reads no table and counts to twenty million: what it costs
// is the instructions SQLite runs for it, which the work limit stops long
// before its end. The connection answers the next query as before.
void TestQueryLimits::recursiveQueryIsStopped()
{
    Connection c;
    c.OpenTables(manySynonyms(10, 20));
    long long counted = -1;
    const long error = errorOf([&] {
        Recordset rs;
        rs.Open("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < "
                "20000000) SELECT count(*) FROM n",
            c);
        counted = rs.Fields(0).integer();
    });
    QCOMPARE(error, hr::kUnspecifiedError);
    QCOMPARE(counted, -1LL);
    QCOMPARE(column(c, statusQuery("0")), QStringList{"2"});
}

QTEST_GUILESS_MAIN(TestQueryLimits)
#include "tst_querylimits.moc"
