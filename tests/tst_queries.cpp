// The queries of the program run unchanged on the fixtures: their rows and
// order, the texts refused, field access and value types, the names
// query's rows taken at once, and the plans that keep lookups off a full
// table scan.
#include "Consultas.h"
#include "SqlTestSupport.h"
#include "TestData.h"
#include "jet/ComError.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace orv;
using namespace sqltest;

using testsupport::errorOf;

// Runs SQL texts against fixture databases through Connection and Recordset and compares what
// comes back as lists of strings. Qt Test pairs each test with the function of the same name
// ending in _data, which adds the rows that the test then fetches. init() keeps one connection to
// sample.mdb open for the tests that share it, while a test that needs another database opens a
// local one. Values pass through column() or show(), so Null reads "<null>" and a real carries the
// prefix "real:". Refusals are caught by errorOf() and compared by number.
class TestQueries : public QObject {
    Q_OBJECT

private slots:
    void init();

    void lookupQueries_data();
    void lookupQueries();
    void namesQueryOrder_data();
    void namesQueryOrder();
    void refusedTexts_data();
    void refusedTexts();
    void equalityAndOrderSemantics_data();
    void equalityAndOrderSemantics();
    void fieldsByNameAndPosition();
    void fieldValueTypes_data();
    void fieldValueTypes();
    void readingOutsideRows();
    void storedRowsAtOnce_data();
    void storedRowsAtOnce();
    void lookupsNeverScan_data();
    void lookupsNeverScan();
    void relatedNamesInTheEnginesOrder();

private:
    std::string samplePath() const { return fixture("sample.mdb").toStdString(); }
    // Shared from one test to the next, so a test must leave it open and its tables as they were.
    // refusedTexts() checks this after each statement it tries.
    Connection sample_;
};

void TestQueries::init()
{
    // Qt Test calls init() before each test function and again before each of its data rows. State
    // 0 means closed, so the file is opened the first time and the same connection serves
    // afterwards.
    if (sample_.State() == 0)
        sample_.Open(connectionString(samplePath()));
}

// The four lookups of the program on sample.mdb.
void TestQueries::lookupQueries_data()
{
    // The word picks the query builder in lookupQueries(). "family" is the last branch there,
    // taken for a word that is none of the other three, so a new kind of query needs its own
    // branch.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("expected");
    // The list is compared element by element, so the order of the names is checked along with
    // their presence.
    QTest::newRow("synonyms of Quercus rugosa Née, in name order")
        << "synonyms"
        << "311"
        << QStringList{"Quercus diversicolor Trel.", "Quercus reticulata Bonpl.",
               "Quercus vellifera Trel."};
    QTest::newRow("two correct names of Rubus fruticosus L.")
        << "correct"
        << "401" << QStringList{"Rubus plicatus Weihe & Nees", "Rubus ulmifolius Schott"};
    // ID 205 is linked to 204 and to 9999, as equalityAndOrderSemantics() reads from Relación. No
    // name has the ID 9999, so the join drops that link and one name remains.
    QTest::newRow("link to a missing ID gives no row")
        << "correct"
        << "205" << QStringList{"Abies religiosa (Kunth) Schltdl. & Cham."};
    QTest::newRow("two synonyms") << "synonyms"
                                  << "214"
                                  << QStringList{"Abies menziesii Mirb.",
                                         "Pseudotsuga taxifolia (Lamb.) Britton"};
    // The ID is put into the query as text, so the minus sign has to come through as part of the
    // number.
    QTest::newRow("negative ID, synonyms") << "synonyms"
                                           << "-7" << QStringList{"Taxus communis J.Nelson"};
    QTest::newRow("negative ID, correct name") << "correct"
                                               << "-8" << QStringList{"Taxus baccata L."};
    QTest::newRow("correct name without synonyms") << "synonyms"
                                                   << "318" << QStringList{};
    QTest::newRow("synonym asked for synonyms") << "synonyms"
                                                << "401" << QStringList{};
    QTest::newRow("unknown ID") << "correct"
                                << "9999" << QStringList{};
    QTest::newRow("status, correct name") << "status"
                                          << "311" << QStringList{"2"};
    QTest::newRow("status, synonym") << "status"
                                     << "-8" << QStringList{"1"};
    // A Null status is one row holding Null, which is not the same as the unknown ID below: that
    // one gives no row and so an empty list.
    QTest::newRow("status Null") << "status"
                                 << "801" << QStringList{"<null>"};
    QTest::newRow("status 0") << "status"
                              << "802" << QStringList{"0"};
    QTest::newRow("status 3") << "status"
                              << "803" << QStringList{"3"};
    QTest::newRow("status of an unknown ID") << "status"
                                             << "9999" << QStringList{};
    QTest::newRow("family") << "family"
                            << "705" << QStringList{"Isoetaceae"};
    QTest::newRow("family, negative ID") << "family"
                                         << "-7" << QStringList{"Taxaceae"};
}

void TestQueries::lookupQueries()
{
    QFETCH(QString, query);
    QFETCH(QString, id);
    QFETCH(QStringList, expected);
    const std::string i = id.toStdString();
    const std::string sql = query == "synonyms" ? synonymsQuery(i)
        : query == "correct"                    ? correctNamesQuery(i)
        : query == "status"                     ? statusQuery(i)
                                                : familyQuery(i);
    QCOMPARE(column(sample_, sql), expected);
}

// The names query returns every row in the engine's order; the order files
// list the names that are not Null, which must come first.
void TestQueries::namesQueryOrder_data()
{
    QTest::addColumn<QString>("base");
    const QStringList orders
        = QDir(fixture("")).entryList({"*.order.txt"}, QDir::Files, QDir::Name);
    // Without this check a wrong or empty fixture folder would add no rows, and no order would be
    // compared.
    QVERIFY(!orders.isEmpty());
    for (const QString &o : orders) {
        // Cuts the ten characters of ".order.txt" from the end: "sample.order.txt" becomes
        // "sample", which names both the database and its order file.
        const QString base = o.chopped(QStringLiteral(".order.txt").size());
        QTest::newRow(qPrintable(base)) << base;
    }
}

void TestQueries::namesQueryOrder()
{
    QFETCH(QString, base);
    Connection c;
    c.Open(connectionString(fixture(base + ".mdb").toStdString()));
    Recordset rs;
    rs.Open(namesQuery(), c);
    QStringList names;
    for (; !rs.Eof(); rs.MoveNext()) {
        // Checked before Null names are skipped, so the ID must be an integer on those rows too.
        QCOMPARE(rs.Fields(0).type(), Value::Type::Integer);
        const Value name = rs.Fields(1);
        if (name.isNull()) {
            // Null names are accepted only while no name has been collected. Null, Null, "Abies"
            // passes; "Abies", Null fails here, although the list compared at the end would look
            // the same.
            QVERIFY2(names.isEmpty(), "a Null name after a name");
            continue;
        }
        QCOMPARE(name.type(), Value::Type::Text);
        names << QString::fromStdString(name.text());
    }
    // Comparing whole lists also catches a name that is lacking, added or repeated, not just one
    // out of place.
    QCOMPARE(names, lines(fixture(base + ".order.txt")));
}

// Texts that cannot run, and their numbers; a refused Open leaves the
// recordset closed and nothing changed.
void TestQueries::refusedTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("error");
    // Starts from the real synonyms query and takes the accent off the table's name wherever it
    // occurs, so the refusal can come only from that name. Case is ignored in names, but an accent
    // counts.
    QString noRelacion = QString::fromStdString(synonymsQuery("311"));
    noRelacion.replace(QStringLiteral("Relación"), QStringLiteral("Relacion"));
    QTest::newRow("join without Relación") << noRelacion << int(hr::kNoSuchTable);
    QTest::newRow("unknown table") << "SELECT Nada.ID FROM Nada" << int(hr::kNoSuchTable);
    // An unknown column gets the same number as bad syntax; only an unknown table has a number of
    // its own.
    QTest::newRow("unknown column") << "SELECT Taxa.Nada FROM Taxa" << int(hr::kSyntaxError);
    QTest::newRow("bad syntax") << "SELEC Taxa.ID FROM Taxa" << int(hr::kSyntaxError);
    QTest::newRow("empty text") << "" << int(hr::kSyntaxError);
    // The first statement could run by itself, yet the text is refused whole: nothing may follow
    // the first statement.
    QTest::newRow("second statement")
        << "SELECT Taxa.ID FROM Taxa; SELECT 1" << int(hr::kSyntaxError);
    QTest::newRow("delete") << "DELETE FROM Taxa" << int(hr::kSyntaxError);
    QTest::newRow("update") << "UPDATE Taxa SET Estatus = 0" << int(hr::kSyntaxError);
    QTest::newRow("drop") << "DROP TABLE Taxa" << int(hr::kSyntaxError);
    QTest::newRow("create") << "CREATE TABLE t(x)" << int(hr::kSyntaxError);
    // %1 becomes a path in the temporary folder of refusedTexts(). It is filled in there because
    // that folder does not exist yet when the data rows are made.
    QTest::newRow("attach") << "ATTACH '%1' AS other" << int(hr::kSyntaxError);
    QTest::newRow("pragma") << "PRAGMA table_info(Taxa)" << int(hr::kSyntaxError);
}

void TestQueries::refusedTexts()
{
    QFETCH(QString, text);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QString attached = dir.filePath("made.db");
    Recordset rs;
    // Texts without %1 pass through the replacement unchanged.
    QCOMPARE(
        errorOf([&] { rs.Open(QString(text).replace("%1", attached).toStdString(), sample_); }),
        error);
    QCOMPARE(rs.State(), 0L);
    QVERIFY(!QFile::exists(attached));
    // The shared connection must still answer, with the old data: ID 311 keeps status 2, which the
    // UPDATE would have set to 0, and the 61 names are still there after the DELETE and the DROP.
    QCOMPARE(column(sample_, statusQuery("311")), QStringList{"2"});
    QCOMPARE(column(sample_, "SELECT COUNT(*) FROM Taxa").value(0), QStringLiteral("61"));
}

// Equality and ORDER BY served by the tables' indexes give what SQLite's
// own comparison gives: values of other types, the engine's order (case
// ignored, accents counted), other collations, descending order.
void TestQueries::equalityAndOrderSemantics_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("ID as text") << "SELECT Taxa.ID FROM Taxa WHERE Taxa.ID = '311'"
                                << QStringList{"311"};
    QTest::newRow("ID as whole real")
        << "SELECT Taxa.ID FROM Taxa WHERE Taxa.ID = 311.0" << QStringList{"311"};
    // Guards against a lookup that cuts the key to a whole number: 311.5 must not become 311 and
    // find that row.
    QTest::newRow("ID as fraction")
        << "SELECT Taxa.ID FROM Taxa WHERE Taxa.ID = 311.5" << QStringList{};
    // In SQL a comparison with NULL is never true, so no row matches, whatever the column holds.
    QTest::newRow("ID Null") << "SELECT Taxa.ID FROM Taxa WHERE Taxa.ID = NULL" << QStringList{};
    // Three keys are asked for and 5 belongs to no row, so two come back, the negative one first.
    QTest::newRow("ID in a list") << "SELECT Taxa.ID FROM Taxa WHERE Taxa.ID IN (-8, 311, 5) "
                                     "ORDER BY Taxa.ID"
                                  << QStringList{"-8", "311"};
    // One key leads to two rows, and both must be returned. ORDER BY 1 sorts by the first result
    // column, so the expected order does not depend on how the rows are stored.
    QTest::newRow("several rows of one key")
        << "SELECT Relación.IDválido FROM Relación WHERE Relación.IDsinónimo = 205 ORDER BY 1"
        << QStringList{"204", "9999"};
    QTest::newRow("name in other case")
        << "SELECT Taxa.ID FROM Taxa WHERE Taxa.Taxa = 'QUERCUS RUGOSA NÉE'" << QStringList{"311"};
    QTest::newRow("name, accent differs")
        << "SELECT Taxa.ID FROM Taxa WHERE Taxa.Taxa = 'Quercus rugosa Nee'" << QStringList{};
    // An explicit COLLATE replaces the column's own collation. The same upper-case text that finds
    // 311 in the engine's order must find nothing byte by byte, so a match from the index alone is
    // not enough.
    QTest::newRow("name, binary comparison")
        << "SELECT Taxa.ID FROM Taxa WHERE Taxa.Taxa = 'QUERCUS RUGOSA NÉE' COLLATE BINARY"
        << QStringList{};
    // SQLite's NOCASE folds only the 26 ASCII letters, which is why this row uses a name without
    // accents.
    QTest::newRow("name, no-case comparison")
        << "SELECT Taxa.ID FROM Taxa WHERE Taxa.Taxa = 'FAGUS SYLVATICA L.' COLLATE NOCASE"
        << QStringList{"318"};
    QTest::newRow("name against a number")
        << "SELECT Taxa.ID FROM Taxa WHERE Taxa.Taxa = 311" << QStringList{};
    QTest::newRow("family, ordered by name")
        << "SELECT Taxa.Taxa FROM Taxa WHERE Taxa.Familia = 'pinaceae' ORDER BY Taxa.Taxa LIMIT 3"
        << QStringList{
               "Abies × insignis Carrière ex Bailly", "Abies alba Mill.", "Abies menziesii Mirb."};
    QTest::newRow("status, ordered by name")
        << "SELECT Taxa.Taxa FROM Taxa WHERE Taxa.Estatus = 1 ORDER BY Taxa.Taxa LIMIT 2"
        << QStringList{"Abies menziesii Mirb.", "Abies pectinata (Lam.) DC."};
    // RTRIM ignores the two blanks at the end but compares the rest exactly, so the letters are
    // given in their stored case.
    QTest::newRow("name, trailing blanks ignored")
        << "SELECT Taxa.ID FROM Taxa WHERE Taxa.Taxa = 'Fagus sylvatica L.  ' COLLATE RTRIM"
        << QStringList{"318"};
    // In UTF-8 the sign × begins with byte C3, above every ASCII letter, so descending binary
    // order puts it first. The engine's order does not: the next row, descending without COLLATE,
    // starts with Thlaspi.
    QTest::newRow("binary order is not the engine's")
        << "SELECT Taxa.Taxa FROM Taxa ORDER BY Taxa.Taxa COLLATE BINARY DESC LIMIT 2"
        << QStringList{"×Cupressocyparis leylandii (A.B.Jacks. & Dallim.) Dallim.",
               "Thlaspi bursa-pastoris L."};
    QTest::newRow("descending") << "SELECT Taxa.Taxa FROM Taxa ORDER BY Taxa.Taxa DESC LIMIT 2"
                                << QStringList{
                                       "Thlaspi bursa-pastoris L.", "Taxus communis J.Nelson"};
    // Byte order would put "pseudo-acacia" first, since the hyphen (2D) is below "a" (61). The
    // engine's order first compares the names as if the hyphen were absent, then places the
    // hyphenated one second.
    QTest::newRow("hyphen decides last")
        << "SELECT Taxa.Taxa FROM Taxa WHERE Taxa.Taxa LIKE 'Robinia%' ORDER BY Taxa.Taxa"
        << QStringList{"Robinia pseudoacacia L.", "Robinia pseudo-acacia L."};
}

void TestQueries::equalityAndOrderSemantics()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(column(sample_, text.toStdString()), expected);
}

void TestQueries::fieldsByNameAndPosition()
{
    Recordset rs;
    rs.Open(statusQuery("311"), sample_);
    QCOMPARE(rs.State(), 1L);
    // Field names are found whatever their case. The name must be the bare column name: with the
    // table in front, as in "Taxa.Estatus", it is not found.
    for (const char *name : {"Estatus", "estatus", "ESTATUS"})
        QCOMPARE(show(rs.Fields(name)), QStringLiteral("2"));
    QCOMPARE(show(rs.Fields(0)), QStringLiteral("2"));
    QCOMPARE(errorOf([&] { rs.Fields("Taxa.Estatus"); }), hr::kItemNotFound);
    QCOMPARE(errorOf([&] { rs.Fields("Familia"); }), hr::kItemNotFound);
    // The status query returns one column, so 0 is the only valid position; 1 and -1 fall just
    // outside on either side.
    QCOMPARE(errorOf([&] { rs.Fields(1); }), hr::kItemNotFound);
    QCOMPARE(errorOf([&] { rs.Fields(-1); }), hr::kItemNotFound);
    rs.Close();

    rs.Open(familyQuery("311"), sample_);
    QCOMPARE(show(rs.Fields("Familia")), QStringLiteral("Fagaceae"));
    // A recordset must be closed before it is opened on another query; readingOutsideRows() shows
    // that opening it twice is refused.
    rs.Close();

    rs.Open(synonymsQuery("311"), sample_);
    // The query gives its column another name, and the field answers to that one, with case
    // ignored for the accented letter too. The column's own name, Taxa, is no longer found.
    QCOMPARE(show(rs.Fields("Sinónimo(s)")), QStringLiteral("Quercus diversicolor Trel."));
    QCOMPARE(show(rs.Fields("SINÓNIMO(S)")), QStringLiteral("Quercus diversicolor Trel."));
    QCOMPARE(errorOf([&] { rs.Fields("Taxa"); }), hr::kItemNotFound);
    rs.Close();

    rs.Open(correctNamesQuery("401"), sample_);
    QCOMPARE(show(rs.Fields("aceptado/válido")), QStringLiteral("Rubus plicatus Weihe & Nees"));
    rs.Close();

    rs.Open(namesQuery(), sample_);
    QCOMPARE(show(rs.Fields("ID")), show(rs.Fields(0)));
    QCOMPARE(show(rs.Fields("taxa")), show(rs.Fields(1)));
    QCOMPARE(show(rs.Fields(1)), lines(fixture("sample.order.txt")).value(0));
}

// How each column type comes out: whole numbers, reals, texts and Null,
// also where a column holds values that the program must convert itself.
void TestQueries::fieldValueTypes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    const QString status = "SELECT Taxa.Estatus FROM Taxa ORDER BY Taxa.ID";
    QTest::newRow("integer status")
        << "sample.mdb" << QString::fromStdString(statusQuery("-7")) << QStringList{"2"};
    // Reals must arrive unrounded: 1.4999 stays 1.4999 and 2.5 does not become 2 or 3. The prefix
    // tells real:2 from the integer 2.
    QTest::newRow("real status") << "odd-double-status.mdb" << status
                                 << QStringList{"real:1", "real:2", "real:1.5", "real:2.5",
                                        "real:0.5", "real:3", "real:1.4999", "real:100000",
                                        "<null>"};
    // These values come out as they are stored: " 2" keeps its leading blank and "abc" is not
    // turned into a number.
    QTest::newRow("text status") << "odd-text-status.mdb" << status
                                 << QStringList{"2", "1", " 2", "2.5", "abc", "70000", "2", "2",
                                        "<null>", "1.5", "1", "-1"};
    // In SQL, joining anything to Null with || gives Null, so "<null>" shows that at least one of
    // the two columns is Null in each row.
    QTest::newRow("Null family and name") << "odd-text-status.mdb"
                                          << "SELECT Taxa.Familia || '/' || Taxa.Taxa FROM Taxa "
                                             "WHERE Taxa.ID IN (7, 8) ORDER BY Taxa.ID"
                                          << QStringList{"<null>", "<null>"};
}

void TestQueries::fieldValueTypes()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    Connection c;
    c.Open(connectionString(fixture(file).toStdString()));
    QCOMPARE(column(c, text.toStdString()), expected);
}

void TestQueries::readingOutsideRows()
{
    Recordset rs;
    // A recordset never opened refuses reading and moving, but Close() on it does nothing and
    // raises no error.
    QCOMPARE(rs.State(), 0L);
    QCOMPARE(errorOf([&] { rs.Eof(); }), hr::kWrongState);
    QCOMPARE(errorOf([&] { rs.MoveNext(); }), hr::kWrongState);
    QCOMPARE(errorOf([&] { rs.Fields(0); }), hr::kWrongState);
    QCOMPARE(errorOf([&] { rs.Fields("Estatus"); }), hr::kWrongState);
    rs.Close();

    // An empty result is at EOF at once.
    rs.Open(statusQuery("9999"), sample_);
    QCOMPARE(rs.State(), 1L);
    QVERIFY(rs.Eof());
    QCOMPARE(errorOf([&] { rs.Fields(0); }), hr::kWrongState);
    QCOMPARE(errorOf([&] { rs.Fields("Estatus"); }), hr::kWrongState);
    // The name is looked up before the row: an unknown name is reported as not found even where
    // there is no row, while a known one gives the wrong-state error.
    QCOMPARE(errorOf([&] { rs.Fields("Nada"); }), hr::kItemNotFound);
    QCOMPARE(errorOf([&] { rs.MoveNext(); }), hr::kWrongState);
    // Still open, though at its end: a new Open is refused until Close() is called.
    QCOMPARE(errorOf([&] { rs.Open(statusQuery("311"), sample_); }), hr::kWrongState);
    rs.Close();
    rs.Close();
    QCOMPARE(rs.State(), 0L);

    // Past the last row, and again after reopening.
    for (int round = 0; round < 2; ++round) {
        // ID 401 has two correct names, so the recordset steps first row, second row, end. The
        // second round shows that closing and reopening puts it back on the first row.
        rs.Open(correctNamesQuery("401"), sample_);
        QVERIFY(!rs.Eof());
        rs.MoveNext();
        QVERIFY(!rs.Eof());
        QCOMPARE(show(rs.Fields(0)), QStringLiteral("Rubus ulmifolius Schott"));
        rs.MoveNext();
        QVERIFY(rs.Eof());
        QCOMPARE(errorOf([&] { rs.Fields(0); }), hr::kWrongState);
        rs.Close();
        QCOMPARE(errorOf([&] { rs.Fields(0); }), hr::kWrongState);
    }
}

void TestQueries::storedRowsAtOnce_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("declared"); // table, columns..., order column
    QTest::addColumn<int>("skip"); // rows read one by one first
    QTest::addColumn<bool>("atOnce");
    const QString names = QString::fromStdString(namesQuery());
    // Reads as table Taxa, columns ID and Taxa, ordered by column Taxa, which is what the names
    // query does.
    const QString asDeclared = "Taxa ID Taxa Taxa";
    QTest::newRow("names") << "sample.mdb" << names << asDeclared << 0 << true;
    QTest::newRow("names, odd values") << "odd-text-status.mdb" << names << asDeclared << 0 << true;
    QTest::newRow("names, collation") << "collation.mdb" << names << asDeclared << 0 << true;
    QTest::newRow("names, other case") << "sample.mdb" << names << "taxa id TAXA taxa" << 0 << true;
    // The same stored column may be returned twice, as long as the declaration lists it twice.
    QTest::newRow("a column twice") << "sample.mdb"
                                    << "SELECT Taxa, Taxa FROM Taxa ORDER BY Taxa"
                                    << "Taxa Taxa Taxa Taxa" << 0 << true;
    QTest::newRow("after a row") << "sample.mdb" << names << asDeclared << 1 << false;
    QTest::newRow("another table")
        << "sample.mdb" << names << "Relación ID Taxa Taxa" << 0 << false;
    QTest::newRow("other columns")
        << "sample.mdb" << names << "Taxa Familia Taxa Taxa" << 0 << false;
    QTest::newRow("fewer columns") << "sample.mdb" << names << "Taxa ID Taxa" << 0 << false;
    // The columns are right but the order column is not: the statement sorts by Taxa and the
    // declaration says ID.
    QTest::newRow("ordered by a number")
        << "sample.mdb" << names << "Taxa ID Taxa ID" << 0 << false;
    QTest::newRow("no such column") << "sample.mdb" << names << "Taxa ID Taxa Nada" << 0 << false;
    // ID + 1 is worked out for each row and is no stored column, so there is nothing to hand over
    // at once, although the declaration looks right.
    QTest::newRow("computed") << "sample.mdb"
                              << "SELECT ID + 1, Taxa FROM Taxa ORDER BY Taxa" << asDeclared << 0
                              << false;
    QTest::newRow("constant") << "sample.mdb"
                              << "SELECT 1, Taxa FROM Taxa ORDER BY Taxa" << asDeclared << 0
                              << false;
    QTest::newRow("descending") << "sample.mdb"
                                << "SELECT ID, Taxa FROM Taxa ORDER BY Taxa DESC" << asDeclared << 0
                                << false;
    QTest::newRow("sorted by SQLite")
        << "sample.mdb"
        << "SELECT ID, Taxa FROM Taxa ORDER BY ID" << asDeclared << 0 << false;
    QTest::newRow("join") << "sample.mdb" << QString::fromStdString(synonymsQuery("311"))
                          << "Taxa Taxa Taxa" << 0 << false;
    QTest::newRow("no table") << "sample.mdb"
                              << "SELECT 1, 2" << asDeclared << 0 << false;
}

// The names query, declared as the walk it is, is read at once, giving
// exactly the rows and values that reading it row by row gives, and they
// stay readable once the recordset and the connection are closed. A
// declaration that SQLite's statement belies, or a recordset past its
// first row, is refused and the recordset left where it was.
void TestQueries::storedRowsAtOnce()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, declared);
    QFETCH(int, skip);
    QFETCH(bool, atOnce);
    const QStringList parts = declared.split(' ');
    // The first word is the table, the last the order column, and those between are the columns:
    // "Taxa ID Taxa Taxa" has four parts, so mid(1, 2) gives ID and Taxa.
    StoredWalk walk{parts.front().toStdString(), {}, parts.back().toStdString()};
    for (const QString &c : parts.mid(1, parts.size() - 2))
        walk.columns.push_back(c.toStdString());

    // Declared outside the block so that it outlives the connection and both recordsets, which end
    // with the block. The comparison below then reads rows with its source already closed.
    StoredRows rows;
    QStringList expected;
    {
        Connection c;
        c.Open(connectionString(fixture(file).toStdString()));
        const std::string sql = text.toStdString();
        Recordset byRow;
        byRow.Open(sql, c);
        for (int r = 0; !byRow.Eof(); ++r, byRow.MoveNext()) {
            QStringList row;
            // Reads no more columns than are declared, and two at most. The join returns a single
            // column and declares one, so position 1 is not asked of it.
            for (int j = 0; j < int(walk.columns.size()) && j < 2; ++j)
                row << show(byRow.Fields(j));
            expected << row.join(QLatin1Char('|'));
        }
        QVERIFY(!expected.isEmpty());

        Recordset rs;
        rs.Open(sql, c);
        for (int r = 0; r < skip; ++r)
            rs.MoveNext();
        // Taken before the attempt, to show after a refusal that the recordset still stands on the
        // same row.
        const QString current = show(rs.Fields(0));
        QCOMPARE(rs.ReadStoredRows(walk, rows), atOnce);
        if (!atOnce) {
            QVERIFY(!rs.Eof());
            QCOMPARE(show(rs.Fields(0)), current);
            QCOMPARE(rows.count(), std::size_t(0));
            return;
        }
        QVERIFY(rs.Eof());
        // A second call at the end returns false instead of raising an error, while on a closed
        // recordset it raises one. Both are given the filled rows and must leave them intact,
        // since they are compared below.
        QVERIFY(!rs.ReadStoredRows(walk, rows)); // at EOF
        rs.Close();
        QCOMPARE(errorOf([&] { rs.ReadStoredRows(walk, rows); }), hr::kWrongState);
    }
    QVERIFY(rows.owner());
    QCOMPARE(rows.columnCount(), walk.columns.size());
    QStringList got;
    for (std::size_t k = 0; k < rows.count(); ++k) {
        QStringList row;
        for (std::size_t j = 0; j < rows.columnCount(); ++j) {
            row << show(rows.value(j, k));
            QCOMPARE(rows.isNull(j, k), rows.value(j, k).isNull());
            std::int64_t number = 0;
            // integer() must succeed for integer values and for nothing else, so a Null, a real or
            // a text has to give false.
            QCOMPARE(rows.integer(j, k, number), rows.value(j, k).type() == Value::Type::Integer);
            StoredRows::Texts texts;
            if (rows.texts(j, texts) && !rows.isNull(j, k)) {
                // k counts rows in name order, while the texts lie in stored order; textRow()
                // leads from one to the other. Text r runs from offsets[r] to offsets[r + 1]: with
                // offsets 0, 5, 9, text 1 is the four bytes from 5.
                const std::uint32_t r = rows.textRow(k);
                QCOMPARE(show(Value(std::string_view(texts.bytes + texts.offsets[r],
                             texts.offsets[r + 1] - texts.offsets[r]))),
                    row.back());
            }
        }
        got << row.join(QLatin1Char('|'));
    }
    QCOMPARE(got, expected);
}

// Every table that a lookup reads is reached through an index ("lookup"),
// never walked whole ("all rows"); the names query walks Taxa in name
// order, so SQLite does not sort it. (EXPLAIN QUERY PLAN calls every use of
// a virtual table a SCAN; what the table does is in the text after it.) The
// join queries may sort their few rows themselves.
void TestQueries::lookupsNeverScan_data()
{
    // The planner weighs an index against a walk by the number of rows, so
    // a tiny, an empty and a large list are asked.
    QTest::addColumn<QString>("file");
    QTest::newRow("sample") << "sample.mdb";
    QTest::newRow("empty") << "empty.mdb";
    QTest::newRow("names-40k") << "names-40k.mdb";
}

void TestQueries::lookupsNeverScan()
{
    QFETCH(QString, file);
    Connection c;
    c.Open(connectionString(fixture(file).toStdString()));
    const QStringList names = plan(c, namesQuery());
    // A sort by SQLite would add a line of its own to the plan, so a single line means that the
    // walk itself gives the order.
    QCOMPARE(names.size(), 1);
    QVERIFY2(names[0].contains("VIRTUAL TABLE INDEX") && names[0].endsWith(":ordered Taxa"),
        qPrintable(names.join('\n')));

    for (const std::string &sql :
        {statusQuery("311"), familyQuery("-7"), synonymsQuery("311"), correctNamesQuery("-8")}) {
        const QStringList lines = plan(c, sql);
        int tables = 0;
        for (const QString &line : lines) {
            // The sort of a join's few rows is allowed and reads no table, so it is neither
            // checked nor counted.
            if (line.startsWith("USE TEMP B-TREE FOR ORDER BY"))
                continue;
            QVERIFY2(line.contains(":lookup ID") || line.contains(":lookup IDválido")
                    || line.contains(":lookup IDsinónimo"),
                qPrintable(QString::fromStdString(sql) + "\n" + lines.join('\n')));
            ++tables;
        }
        // Keeps the loop above from passing on a plan with too few lines: a join query reads three
        // tables, the others one.
        QCOMPARE(tables, sql.find("JOIN") != std::string::npos ? 3 : 1);
    }
}

// The related names are sorted by SQLite through the collation, whose sort
// keys are kept for the query: they come in the order in which the names
// query, walking the column in the engine's order, gives the same names.
// Names that differ only in case, accents, a hyphen or a blank, and names
// that begin others, are among them; so are names compared again after
// their keys were kept by an earlier query.
void TestQueries::relatedNamesInTheEnginesOrder()
{
    QStringList names;
    for (const char *file : {"sample.mdb", "collation.mdb"}) {
        Connection c;
        c.Open(connectionString(fixture(QString::fromLatin1(file)).toStdString()));
        for (const QString &n : column(c, namesQuery(), 1))
            if (n != QStringLiteral("<null>"))
                names << n;
    }
    names << "Abies"
          << "abies"
          << "Abies "
          << "Abiés"
          << "Abies alba"
          << "Abies-alba"
          << "Abies alba Mill."
          << "Abies albaMill."
          << "ABIES ALBA MILL"
          << "Abies alb";
    // Every name a synonym of ID 0, in a row order unlike the engine's.
    testsupport::NameTables list;
    // The one correct name, with ID 0. The synonyms are numbered from 1, so none of them clashes
    // with it.
    list.name(0, "Zzz correct", 2);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Steps through the names 37 at a time, wrapping round: with 100 names the first are 0,
        // 37, 74, 11. As 37 is prime, each name is taken exactly once unless the number of names
        // is a multiple of 37.
        const qsizetype at = (i * 37) % names.size();
        list.name(static_cast<std::int32_t>(i + 1), names[at].toStdString(), 1);
        list.link(static_cast<std::int32_t>(i + 1), 0);
    }
    Connection c;
    c.OpenTables(list.tables());
    QStringList walked = column(c, namesQuery(), 1);
    // The names query also returns the correct name, which is not its own synonym. Once it is
    // removed, the walk must hold exactly the names that were linked.
    walked.removeOne(QStringLiteral("Zzz correct"));
    QCOMPARE(walked.size(), names.size());
    for (int round = 0; round < 2; ++round)
        QCOMPARE(column(c, synonymsQuery("0")), walked);
}

// Supplies main() with a QCoreApplication, since nothing here needs a display. The moc file is
// included after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestQueries)
#include "tst_queries.moc"
