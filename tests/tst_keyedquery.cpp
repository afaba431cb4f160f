// Keyed queries: the rows and errors of the text for each key, whether the
// statement prepared once is used or the text is run as it is; texts that
// must not be read with the key as a parameter; two recordsets on one
// query; a connection closed and opened again.
#include "Consultas.h"
#include "SqlTestSupport.h"
#include "TestData.h"
#include "jet/ComError.h"

#include <QtTest>

#include <climits>
#include <functional>

using namespace orv;
using namespace sqltest;

using testsupport::errorOf;

namespace {

using Texto = std::function<std::string(std::int32_t)>;

// The first column of every row, as shown; the recordset closed after.
QStringList rows(Recordset &rs)
{
    QStringList out;
    for (; !rs.Eof(); rs.MoveNext())
        out << show(rs.Fields(0));
    rs.Close();
    return out;
}

QStringList byText(Connection &c, const std::string &sql)
{
    Recordset rs;
    rs.Open(sql, c);
    return rows(rs);
}

QStringList byKey(KeyedQuery &q, std::int32_t key)
{
    Recordset rs;
    rs.Open(q, key);
    return rows(rs);
}

const std::vector<std::int32_t> &keys()
{
    static const std::vector<std::int32_t> k
        = {201, -7, -8, 311, 0, 5, 7, 999999, INT32_MIN, INT32_MAX, 201};
    return k;
}

} // namespace

Q_DECLARE_METATYPE(Texto)

class TestKeyedQuery : public QObject {
    Q_OBJECT

private slots:
    void init();
    void theWindowsQueries_data();
    void theWindowsQueries();
    void textsRunAsTheyAre_data();
    void textsRunAsTheyAre();
    void twoRecordsetsOnOneQuery();
    void connectionClosedAndOpenedAgain();

private:
    Connection c_;
};

void TestKeyedQuery::init()
{
    c_.Close();
    c_.Open(connectionString(fixture(QStringLiteral("sample.mdb")).toStdString()));
}

void TestKeyedQuery::theWindowsQueries_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("Estatus") << 0;
    QTest::newRow("Sinonimos") << 1;
    QTest::newRow("Validos") << 2;
    QTest::newRow("Familia") << 3;
}

// The window's lookups are prepared once and give the rows of their texts.
void TestKeyedQuery::theWindowsQueries()
{
    QFETCH(int, which);
    const Texto textos[]
        = {Consultas::Estatus, Consultas::Sinonimos, Consultas::Validos, Consultas::Familia};
    const Texto texto = textos[which];
    KeyedQuery q(c_, texto);
    QVERIFY(!q.prepared());
    for (const std::int32_t key : keys()) {
        QCOMPARE(byKey(q, key), byText(c_, texto(key)));
        QVERIFY(q.prepared());
    }
    Recordset rs;
    rs.Open(q, 201);
    const std::string name = which == 0 ? "estatus" : which == 3 ? "FAMILIA" : "";
    if (!name.empty() && !rs.Eof())
        QCOMPARE(show(rs.Fields(name)), show(rs.Fields(0)));
}

void TestKeyedQuery::textsRunAsTheyAre_data()
{
    QTest::addColumn<Texto>("texto");
    const auto n = [](std::int32_t k) { return std::to_string(k); };
    QTest::newRow("key twice") << Texto([n](std::int32_t k) {
        return "SELECT Taxa.Estatus FROM Taxa WHERE Taxa.ID = " + n(k) + " OR Taxa.ID = " + n(k);
    });
    QTest::newRow("key in a string")
        << Texto([n](std::int32_t k) { return "SELECT '" + n(k) + "'"; });
    // "10 --5" is 10 and a comment, not 15.
    QTest::newRow("key after a minus")
        << Texto([n](std::int32_t k) { return "SELECT 10 -" + n(k); });
    QTest::newRow("key in a name") << Texto([n](std::int32_t k) { return "SELECT x" + n(k); });
    QTest::newRow("key before a decimal point")
        << Texto([n](std::int32_t k) { return "SELECT " + n(k) + ".5"; });
    QTest::newRow("another text for one key") << Texto(
        [n](std::int32_t k) { return k == 7 ? std::string("SELECT 70") : "SELECT " + n(k); });
    QTest::newRow("no key") << Texto([](std::int32_t) { return std::string("SELECT 1"); });
    QTest::newRow("no such table")
        << Texto([n](std::int32_t k) { return "SELECT ID FROM Nada WHERE ID = " + n(k); });
    QTest::newRow("two statements")
        << Texto([n](std::int32_t k) { return "SELECT " + n(k) + "; SELECT 2"; });
}

// What must not be read with the key as a parameter is run as the text
// says: the same rows, or the same error.
void TestKeyedQuery::textsRunAsTheyAre()
{
    QFETCH(Texto, texto);
    KeyedQuery q(c_, texto);
    for (const std::int32_t key : keys()) {
        const std::int32_t expected = errorOf([&] { byText(c_, texto(key)); });
        QCOMPARE(errorOf([&] { byKey(q, key); }), expected);
        if (expected == 0)
            QCOMPARE(byKey(q, key), byText(c_, texto(key)));
    }
}

// A second recordset opened while the first still reads gives its own rows
// (from the text), and the first reads on unchanged.
void TestKeyedQuery::twoRecordsetsOnOneQuery()
{
    KeyedQuery q(c_, Consultas::Sinonimos);
    const QStringList a = byText(c_, Consultas::Sinonimos(214));
    const QStringList b = byText(c_, Consultas::Sinonimos(201));
    QCOMPARE(a.size(), 2);
    QCOMPARE(b.size(), 1);
    Recordset first;
    first.Open(q, 214);
    QCOMPARE(byKey(q, 201), b);
    QCOMPARE(rows(first), a);
    QCOMPARE(byKey(q, 214), a);
    QCOMPARE(errorOf([&] {
        first.Open(q, 5);
        first.Open(q, 5);
    }),
        hr::kWrongState);
}

void TestKeyedQuery::connectionClosedAndOpenedAgain()
{
    KeyedQuery q(c_, Consultas::Familia);
    const QStringList a = byKey(q, 201);
    c_.Close();
    QCOMPARE(errorOf([&] { byKey(q, 201); }), hr::kWrongState);
    c_.Open(connectionString(fixture(QStringLiteral("sample.mdb")).toStdString()));
    QCOMPARE(byKey(q, 201), a);
    QVERIFY(q.prepared());
}

QTEST_GUILESS_MAIN(TestKeyedQuery)
#include "tst_keyedquery.moc"
