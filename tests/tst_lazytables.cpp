// Connections that read at once only the tables their owner names (the
// list's Taxa and Relación) and any other table when a statement first
// names it: an extra table, however wide or damaged, neither slows nor
// refuses the list, and a query on it still reads it and answers.
#include "CadenaConexion.h"
#include "CraftedDatabase.h"
#include "SqlTestSupport.h"
#include "TestData.h"
#include "Verificador.h"
#include "jet/ComError.h"
#include "jet/JetFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace orv;
using namespace sqltest;

using testsupport::errorOf;

namespace {

QByteArray sample()
{
    QFile f(fixture(QStringLiteral("sample.mdb")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sample with Bibliografía made a table of `columns` Yes/No columns and
// `rows` rows.
QByteArray withWideExtraTable(int columns, int rows)
{
    const QByteArray wide = crafted::withYesNoColumns(sample(), "Bibliografía", columns);
    if (wide.isEmpty())
        return {};
    std::vector<crafted::Row> r(static_cast<std::size_t>(rows));
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i]["c" + std::to_string(i % 7)] = std::int64_t(1);
    return crafted::withRows(wide, {{"Bibliografía", r}});
}

// Opens `bytes` as the program does, naming the tables its queries read.
void openAsTheProgram(Connection &c, const QByteArray &bytes)
{
    c.ReadTablesAtOnce(CadenaConexion::tablas());
    c.OpenBuffer(bytes.toStdString());
}

// Every answer the program's queries give on `c`, one line each.
QStringList programAnswers(Connection &c)
{
    QStringList out = column(c, namesQuery(), 1);
    for (const char *id : {"101", "201", "311", "999"}) {
        out << column(c, statusQuery(id)) << column(c, synonymsQuery(id))
            << column(c, correctNamesQuery(id)) << column(c, familyQuery(id));
    }
    return out;
}

// The pages that `open` reads.
std::uint64_t pagesReadBy(const std::function<void()> &open)
{
    const std::uint64_t before = JetFile::pagesRead();
    open();
    return JetFile::pagesRead() - before;
}

} // namespace

class TestLazyTables : public QObject {
    Q_OBJECT

private slots:
    void wideExtraTableLeftUnread();
    void damagedExtraTableDoesNotRefuseTheList_data();
    void damagedExtraTableDoesNotRefuseTheList();
    void queriesOnOtherTablesAnswerAsBefore_data();
    void queriesOnOtherTablesAnswerAsBefore();
    void namedTablesAreReadAtOpen();
    void checkerOpensTheListDespiteItsExtraTable();
};

// A list whose extra table holds 100 Yes/No columns of 20,000 rows opens
// after reading just the pages of the names and their links (as many as
// the sample's own list), answers every query as the sample does, and
// reads the extra table only when a query names it.
void TestLazyTables::wideExtraTableLeftUnread()
{
    const QByteArray bytes = withWideExtraTable(100, 20000);
    QVERIFY(!bytes.isEmpty());

    Connection plain;
    const std::uint64_t plainPages = pagesReadBy([&] { openAsTheProgram(plain, sample()); });
    Connection wide;
    const std::uint64_t widePages = pagesReadBy([&] { openAsTheProgram(wide, bytes); });
    QVERIFY2(widePages <= plainPages, qPrintable(QString::number(widePages)));
    QCOMPARE(programAnswers(wide), programAnswers(plain));

    QStringList counted;
    const std::uint64_t queryPages = pagesReadBy(
        [&] { counted = column(wide, "SELECT COUNT(*), SUM(c3), SUM(c99) FROM Bibliografía"); });
    QCOMPARE(counted, QStringList{"20000"});
    QVERIFY2(queryPages > 100, qPrintable(QString::number(queryPages)));
    QCOMPARE(column(wide, "SELECT SUM(c3) FROM Bibliografía"), QStringList{"2857"});
    QCOMPARE(column(wide, "SELECT COUNT(*) FROM Bibliografía WHERE c99 <> 0"), QStringList{"0"});
    // Read once: a second query reads no page.
    QCOMPARE(
        pagesReadBy([&] { column(wide, "SELECT COUNT(*) FROM Bibliografía"); }), std::uint64_t(0));
}

// Bibliografía's row (data page 33) and its memo (long-value page 32),
// damaged: reading the table fails, but the list opens and answers, and
// only a query on that table fails, with the reader's error.
void TestLazyTables::damagedExtraTableDoesNotRefuseTheList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray base = sample();
    auto le32 = [](quint32 v) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = static_cast<char>(v >> (8 * i) & 0xff);
        return b;
    };
    QByteArray rowCount = base;
    rowCount.replace(33 * 4096 + 12, 2, QByteArray("\xff\xff", 2));
    QTest::newRow("row count of its data page") << rowCount;
    QByteArray memo = base;
    const qsizetype at = memo.indexOf(le32(32u << 8), qsizetype(33) * 4096) - 4;
    memo.replace(at, 8, le32(0x40000096u) + le32(9999u << 8));
    QTest::newRow("memo page outside the file") << memo;
    QByteArray wide = withWideExtraTable(100, 20000);
    wide.replace(wide.size() - 4096 + 12, 2, QByteArray("\xff\xff", 2));
    QTest::newRow("a data page of a wide table") << wide;
}

void TestLazyTables::damagedExtraTableDoesNotRefuseTheList()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(
        errorOf([&] { JetFile::openBuffer(bytes.toStdString(), "")->readTable("Bibliografía"); }),
        hr::kUnspecifiedError);

    Connection c;
    openAsTheProgram(c, bytes);
    QCOMPARE(c.State(), 1L);
    QCOMPARE(programAnswers(c), [] {
        Connection s;
        openAsTheProgram(s, sample());
        return programAnswers(s);
    }());
    for (int attempt = 0; attempt < 2; ++attempt)
        QCOMPARE(
            errorOf([&] { column(c, "SELECT Cita FROM Bibliografía"); }), hr::kUnspecifiedError);
    // The failure stays with its statement: the next one answers.
    QCOMPARE(column(c, familyQuery("311")), QStringList{"Fagaceae"});

    // A connection that reads every table at once refuses the file.
    Connection all;
    QCOMPARE(errorOf([&] { all.OpenBuffer(bytes.toStdString()); }), hr::kUnspecifiedError);
    QCOMPARE(all.State(), 0L);
}

// Queries that name a table read later answer as on a connection that
// read every table at open: alone, joined with Taxa, by their numbers,
// and for a table that is not there.
void TestLazyTables::queriesOnOtherTablesAnswerAsBefore_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("every row") << "SELECT ID, Cita FROM Bibliografía ORDER BY ID";
    QTest::newRow("its name in other case") << "SELECT cita FROM BIBLIOGRAFíA";
    QTest::newRow("joined with Taxa")
        << "SELECT Taxa.Taxa, Bibliografía.Cita FROM Taxa INNER JOIN Bibliografía ON "
           "Taxa.ID = Bibliografía.ID + 200 ORDER BY Taxa.Taxa";
    QTest::newRow("by its number") << "SELECT Cita FROM Bibliografía WHERE ID = 1";
    QTest::newRow("ordered by text") << "SELECT Cita FROM Bibliografía ORDER BY Cita";
    QTest::newRow("in a subquery")
        << "SELECT COUNT(*) FROM Taxa WHERE ID IN (SELECT ID FROM Bibliografía)";
    QTest::newRow("no such table") << "SELECT * FROM Bibliografías";
}

void TestLazyTables::queriesOnOtherTablesAnswerAsBefore()
{
    QFETCH(QString, sql);
    const std::string text = sql.toStdString();
    Connection all;
    all.OpenBuffer(sample().toStdString());
    Connection named;
    openAsTheProgram(named, sample());
    QStringList expected;
    QStringList got;
    const int expectedError = errorOf([&] { expected = column(all, text); });
    const int gotError = errorOf([&] { got = column(named, text); });
    QCOMPARE(gotError, expectedError);
    QCOMPARE(got, expected);
    if (sql.contains("Bibliografías"))
        QCOMPARE(gotError, int(hr::kNoSuchTable));
    else
        QVERIFY(!got.isEmpty());
}

// The tables named are read at open, in any case of their names, so that a
// damaged list is refused there as before; a name not in the file is not
// an error.
void TestLazyTables::namedTablesAreReadAtOpen()
{
    QByteArray damaged = sample();
    damaged.replace(35 * 4096 + 12, 2, QByteArray("\xff\xff", 2)); // a page of Taxa
    Connection c;
    c.ReadTablesAtOnce({"TAXA", "Relación", "Nada"});
    QCOMPARE(errorOf([&] { c.OpenBuffer(damaged.toStdString()); }), hr::kUnspecifiedError);
    QCOMPARE(c.State(), 0L);

    Connection sound;
    sound.ReadTablesAtOnce({"TAXA", "Relación", "Nada"});
    const std::uint64_t pages = pagesReadBy([&] { sound.OpenBuffer(sample().toStdString()); });
    Connection none;
    none.ReadTablesAtOnce({});
    const std::uint64_t nonePages = pagesReadBy([&] { none.OpenBuffer(sample().toStdString()); });
    QVERIFY2(nonePages < pages, qPrintable(QString("%1 %2").arg(nonePages).arg(pages)));
    QCOMPARE(pagesReadBy([&] { column(sound, namesQuery()); }), std::uint64_t(0));
    QCOMPARE(column(none, namesQuery(), 1), column(sound, namesQuery(), 1));
}

// The batch checker opens its list as the window does: a damaged extra
// table neither refuses the list nor shows in its answers.
void TestLazyTables::checkerOpensTheListDespiteItsExtraTable()
{
    QByteArray bytes = sample();
    bytes.replace(33 * 4096 + 12, 2, QByteArray("\xff\xff", 2)); // Bibliografía's page
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tavrolin.mdb"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();
    std::istringstream in("Abies alba\n");
    std::ostringstream out, err;
    verificar::Entorno e{in, out, err, {path, QString(), dir.path(), path}};
    const int estado = verificar::ejecutar({"-q", "--base", path.toStdString()}, e);
    QCOMPARE(QString::fromStdString(err.str()), QString());
    QCOMPARE(estado, verificar::kBien);
    QVERIFY2(out.str().find("Abies alba Mill.") != std::string::npos, out.str().c_str());
}

QTEST_GUILESS_MAIN(TestLazyTables)
#include "tst_lazytables.moc"
