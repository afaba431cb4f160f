// The database services end to end: connection strings, the failures that
// Open tells apart, the five query texts of the program run unchanged on the
// fixtures, field access, and the query plans that keep lookups off a full
// table scan.
#include "Consultas.h"
#include "NameTables.h"
#include "TestData.h"
#include "WidenedMaps.h"
#include "jet/ComError.h"
#include "jet/TableData.h"
#include "parallel/Parallel.h"
#include "sql/Connection.h"
#include "sql/QueryMeter.h"
#include "sql/Recordset.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

using namespace orv;

using testsupport::errorOf;

namespace {

QString fixture(const QString &name)
{
    return testsupport::fixture(name);
}

std::string connectionString(const std::string &path, const std::string &password = {})
{
    return "Provider=Microsoft.Jet.OLEDB.4.0; User ID=Admin; Data Source="
        + quoteConnectionValue(path)
        + ";Jet OLEDB:Database Password=" + quoteConnectionValue(password) + ";";
}

// The five query texts exactly as the program builds them.
std::string namesQuery()
{
    return "SELECT Taxa.ID, Taxa.Taxa From Taxa ORDER BY Taxa.Taxa;";
}
std::string statusQuery(const std::string &id)
{
    return "SELECT Taxa.Estatus FROM Taxa WHERE Taxa.ID = " + id;
}
std::string synonymsQuery(const std::string &id)
{
    return std::string("SELECT Taxa_1.Taxa AS [Sinónimo(s)] ")
        + "FROM (Taxa INNER JOIN Relación ON Taxa.[ID] = Relación.[IDválido]) INNER JOIN Taxa AS "
          "Taxa_1 ON Relación.[IDsinónimo] = Taxa_1.ID "
        + "Where (((Taxa.ID) = " + id + ")) " + "ORDER BY Taxa_1.Taxa;";
}
std::string correctNamesQuery(const std::string &id)
{
    return std::string("SELECT Taxa_1.Taxa AS [Aceptado/Válido] ")
        + "FROM (Taxa INNER JOIN Relación ON Taxa.[ID] = Relación.[IDsinónimo]) INNER JOIN Taxa AS "
          "Taxa_1 ON Relación.[IDválido] = Taxa_1.ID "
        + "Where (((Taxa.ID) = " + id + ")) " + "ORDER BY Taxa_1.Taxa;";
}
std::string familyQuery(const std::string &id)
{
    return "SELECT Taxa.Familia FROM Taxa WHERE Taxa.ID = " + id;
}

QString show(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Null:
        return QStringLiteral("<null>");
    case Value::Type::Integer:
        return QString::number(v.integer());
    case Value::Type::Real:
        return QStringLiteral("real:") + QString::number(v.real());
    case Value::Type::Text:
        return QString::fromStdString(v.text());
    }
    return {};
}

// Column `column` of every row, read as the program reads a list.
QStringList column(Connection &c, const std::string &sql, int column = 0)
{
    Recordset rs;
    rs.Open(sql, c, adOpenKeyset, adLockOptimistic, adCmdText);
    QStringList out;
    while (!rs.Eof()) {
        out << show(rs.Fields(column));
        rs.MoveNext();
    }
    rs.Close();
    return out;
}

QStringList lines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<cannot read %1>").arg(path)};
    QString all = QString::fromUtf8(f.readAll());
    if (all.endsWith(QLatin1Char('\n')))
        all.chop(1);
    return all.isEmpty() ? QStringList() : all.split(QLatin1Char('\n'));
}

// One line per table of the plan of `sql`.
QStringList plan(Connection &c, const std::string &sql)
{
    sqlite3_stmt *stmt = nullptr;
    const std::string explain = "EXPLAIN QUERY PLAN " + sql;
    if (sqlite3_prepare_v2(c.sqlHandle(), explain.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return {QString::fromUtf8(sqlite3_errmsg(c.sqlHandle()))};
    QStringList out;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 3)));
    sqlite3_finalize(stmt);
    return out;
}

// A list of names made in memory: Taxa with one correct name (ID 0, status
// 2) and `synonyms` synonyms of it (IDs 1.., status 1) whose names are
// `length` characters long, in an order unlike their IDs'; Relación links
// each synonym to ID 0.
std::vector<std::shared_ptr<const TableData>> manySynonyms(int synonyms, int length)
{
    testsupport::NameTables list;
    for (int i = 0; i <= synonyms; ++i) {
        std::string name = "Quercus " + std::to_string(100000 + (i * 7919) % (synonyms + 1));
        name.resize(static_cast<std::size_t>(length), 'a');
        list.name(i, name, i == 0 ? 2 : 1);
        if (i > 0)
            list.link(i, 0);
    }
    return list.tables();
}

// Rows that all join: `rows` Taxa rows with ID 1 and one name of `length`
// characters (status 2), and `links` Relación rows (1, 1). The synonyms of
// ID 1 are rows * links * rows rows of that name.
std::vector<std::shared_ptr<const TableData>> rowsThatAllJoin(int rows, int links, int length)
{
    testsupport::NameTables list;
    const std::string name(static_cast<std::size_t>(length), 'q');
    for (int i = 0; i < rows; ++i)
        list.name(1, name, 2);
    for (int i = 0; i < links; ++i)
        list.link(1, 1);
    return list.tables();
}

// Every file SQLite opens through its default file layer, counted; a
// connection made after install() uses it. Temporary files are opened
// without a name.
struct CountingFiles {
    static inline std::atomic<int> opened{0};
    static inline sqlite3_vfs *real = nullptr;
    static inline sqlite3_vfs vfs{};

    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *out)
    {
        ++opened;
        return real->xOpen(real, name, file, flags, out);
    }

    static void install()
    {
        if (real)
            return;
        real = sqlite3_vfs_find(nullptr);
        vfs = *real;
        vfs.zName = "orv_counting";
        vfs.xOpen = open;
        sqlite3_vfs_register(&vfs, 1);
    }
};

} // namespace

class TestConnection : public QObject {
    Q_OBJECT

private slots:
    void init();

    void programBuildsTheseTexts();

    void quoteConnectionValue_data();
    void quoteConnectionValue();
    void quotedPathOpensThatFile_data();
    void quotedPathOpensThatFile();
    void connectionStringForms_data();
    void connectionStringForms();
    void openFailures_data();
    void openFailures();
    void errorsNeverShowThePassword_data();
    void errorsNeverShowThePassword();
    void stateAndClose();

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
    void storedTexts();
    void storedRowsAtOnce_data();
    void storedRowsAtOnce();
    void lookupsNeverScan_data();
    void lookupsNeverScan();
    void heavyLookupsSucceed_data();
    void heavyLookupsSucceed();
    void rowsThatAllJoinAreStopped_data();
    void rowsThatAllJoinAreStopped();
    void limitsGrowWithTheDatabase();
    void buildIndexesGivesTheSameAnswers();
    void manyTablesReadOnFewThreads();

private:
    std::string samplePath() const { return fixture("sample.mdb").toStdString(); }
    Connection sample_;
};

void TestConnection::init()
{
    if (sample_.State() == 0)
        sample_.Open(connectionString(samplePath()));
}

void TestConnection::quoteConnectionValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain path") << "/srv/flora/Tavrolin.mdb"
                                << "/srv/flora/Tavrolin.mdb";
    QTest::newRow("inner blank and accents") << "/Mis datos/Árbol ñ.mdb"
                                             << "/Mis datos/Árbol ñ.mdb";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("semicolon") << "a;b"
                               << "\"a;b\"";
    QTest::newRow("equals") << "a=b"
                            << "\"a=b\"";
    QTest::newRow("single quote") << "o'brien"
                                  << "\"o'brien\"";
    QTest::newRow("double quotes only") << "say \"hi\""
                                        << "'say \"hi\"'";
    QTest::newRow("both quotes") << "it's \"x\""
                                 << "\"it's \"\"x\"\"\"";
    QTest::newRow("leading blank") << " a"
                                   << "\" a\"";
    QTest::newRow("trailing tab") << "a\t"
                                  << "\"a\t\"";
}

void TestConnection::quoteConnectionValue()
{
    QFETCH(QString, value);
    QFETCH(QString, quoted);
    QCOMPARE(QString::fromStdString(orv::quoteConnectionValue(value.toStdString())), quoted);
}

// A file whose name needs quoting is opened, and not the decoy that a
// careless reader of the string would take instead (sample.mdb under the
// name, collation.mdb as the decoy).
void TestConnection::quotedPathOpensThatFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("decoy");
    QTest::newRow("semicolon") << "semi;colon.mdb"
                               << "semi";
    QTest::newRow("semicolon and key") << "x;Data Source=y.mdb"
                                       << "y.mdb";
    QTest::newRow("equals") << "a=b.mdb"
                            << "";
    QTest::newRow("single quote") << "o'brien.mdb"
                                  << "";
    QTest::newRow("double quotes") << "say \"hi\".mdb"
                                   << "";
    QTest::newRow("both quotes and semicolon") << "it's \"x\";y.mdb"
                                               << "it's \"x\"";
    QTest::newRow("accents") << "Ñandú – Pérez.mdb"
                             << "";
    QTest::newRow("trailing blank") << "blank.mdb  "
                                    << "blank.mdb";
}

void TestConnection::quotedPathOpensThatFile()
{
    QFETCH(QString, name);
    QFETCH(QString, decoy);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(fixture("sample.mdb"), dir.filePath(name)));
    if (!decoy.isEmpty())
        QVERIFY(QFile::copy(fixture("collation.mdb"), dir.filePath(decoy)));

    Connection c;
    c.Open(connectionString(dir.filePath(name).toStdString()));
    QCOMPARE(c.State(), 1L);
    QCOMPARE(column(c, familyQuery("311")), QStringList{"Fagaceae"});
}

// Keys in any case, blanks, quotes of either kind, empty parts and repeated
// keys; and the strings that Open must refuse, with their numbers.
void TestConnection::connectionStringForms_data()
{
    QTest::addColumn<QString>("text"); // %1 stands for the path of sample.mdb
    QTest::addColumn<int>("error");
    QTest::newRow("the program's own form")
        << "Provider=Microsoft.Jet.OLEDB.4.0; User ID=Admin; Data Source=%1;Jet OLEDB:Database "
           "Password=;"
        << 0;
    QTest::newRow("keys in other case, blanks")
        << "  provider = microsoft.jet.oledb.4.0 ;DATA SOURCE=  %1  ;  user id = admin" << 0;
    QTest::newRow("quoted values")
        << "Provider='Microsoft.Jet.OLEDB.4.0';Data Source=\"%1\" ;" << 0;
    QTest::newRow("empty parts, no final semicolon")
        << ";;Data Source=%1;;Provider=Microsoft.Jet.OLEDB.4.0" << 0;
    QTest::newRow("last key wins") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/nowhere/x.mdb;"
                                      "Data Source=%1;"
                                   << 0;
    QTest::newRow("unknown keys ignored")
        << "Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;Mode=Read;Data Source=%1"
        << 0;
    QTest::newRow("other provider")
        << "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%1" << int(hr::kProviderNotFound);
    QTest::newRow("no provider") << "Data Source=%1" << int(hr::kProviderNotFound);
    QTest::newRow("provider with extra text")
        << "Provider=Microsoft.Jet.OLEDB.4.0x;Data Source=%1" << int(hr::kProviderNotFound);
    QTest::newRow("unclosed quote")
        << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1" << int(hr::kUnspecifiedError);
    QTest::newRow("text after the quote")
        << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"%1\"x" << int(hr::kUnspecifiedError);
    QTest::newRow("part without equals")
        << "Provider=Microsoft.Jet.OLEDB.4.0;%1" << int(hr::kUnspecifiedError);
    QTest::newRow("empty key") << "Provider=Microsoft.Jet.OLEDB.4.0;=x;Data Source=%1"
                               << int(hr::kUnspecifiedError);
    QTest::newRow("no data source")
        << "Provider=Microsoft.Jet.OLEDB.4.0;" << int(hr::kUnspecifiedError);
    QTest::newRow("other account") << "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Bob;Data Source=%1"
                                   << int(hr::kAuthenticationFailed);
    QTest::newRow("account password")
        << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Password=x"
        << int(hr::kAuthenticationFailed);
}

void TestConnection::connectionStringForms()
{
    QFETCH(QString, text);
    QFETCH(int, error);
    Connection c;
    const std::string s = QString(text).replace("%1", fixture("sample.mdb")).toStdString();
    QCOMPARE(errorOf([&] { c.Open(s); }), error);
    QCOMPARE(c.State(), error == 0 ? 1L : 0L);
    if (error == 0)
        QCOMPARE(column(c, familyQuery("-8")), QStringList{"Taxaceae"});
}

// The files that Open refuses, each with its number, leave the connection
// closed and ready to open a good file.
void TestConnection::openFailures_data()
{
    QTest::addColumn<QString>("file"); // made in a temporary folder
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("error");
    QTest::newRow("missing") << "missing"
                             << "" << int(hr::kUnspecifiedError);
    QTest::newRow("folder") << "folder"
                            << "" << int(hr::kUnspecifiedError);
    QTest::newRow("zero length") << "zero"
                                 << "" << int(hr::kUnspecifiedError);
    QTest::newRow("text renamed .mdb") << "text"
                                       << "" << int(hr::kUnspecifiedError);
    QTest::newRow("header page only") << "header"
                                      << "" << int(hr::kUnspecifiedError);
    QTest::newRow("truncated") << "truncated"
                               << "" << int(hr::kUnspecifiedError);
    QTest::newRow("password, none given") << "password"
                                          << "" << int(hr::kAuthenticationFailed);
    QTest::newRow("password, wrong case") << "password"
                                          << "tavrolin2003" << int(hr::kAuthenticationFailed);
    QTest::newRow("password, right") << "password"
                                     << "Tavrolin2003" << 0;
    QTest::newRow("no password, one given") << "plain"
                                            << "x" << int(hr::kAuthenticationFailed);
}

void TestConnection::openFailures()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(file + ".mdb");
    QFile sample(fixture("sample.mdb"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QByteArray bytes = sample.readAll();
    auto write = [&](const QByteArray &content) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    if (file == "folder")
        QVERIFY(QDir(dir.path()).mkdir(file + ".mdb"));
    else if (file == "zero")
        write({});
    else if (file == "text")
        write("Provider=Microsoft.Jet.OLEDB.4.0;\nnot a database at all\n");
    else if (file == "header")
        write(bytes.left(4096));
    else if (file == "truncated")
        write(bytes.left(bytes.size() / 2));
    else if (file == "password")
        QVERIFY(QFile::copy(fixture("sample-password.mdb"), path));
    else if (file == "plain")
        write(bytes);

    Connection c;
    QCOMPARE(errorOf([&] { c.Open(connectionString(path.toStdString(), password.toStdString())); }),
        error);
    QCOMPARE(c.State(), error == 0 ? 1L : 0L);
    QCOMPARE(c.sqlHandle() != nullptr, error == 0);
    c.Close();
    c.Open(connectionString(samplePath()));
    QCOMPARE(c.State(), 1L);
}

// No failure repeats the password, whatever part of Open refuses.
void TestConnection::errorsNeverShowThePassword_data()
{
    QTest::addColumn<QString>("text"); // %1: sample-password.mdb
    const QString tail = ";Jet OLEDB:Database Password='Ojo;Secreto';";
    QTest::newRow("wrong password") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1" + tail;
    QTest::newRow("missing file") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1.x" + tail;
    QTest::newRow("other provider") << "Provider=SQLOLEDB;Data Source=%1" + tail;
    QTest::newRow("unclosed quote") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet "
                                       "OLEDB:Database Password='Ojo;Secreto";
    QTest::newRow("part without equals") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet "
                                            "OLEDB:Database Password Ojo;Secreto";
}

void TestConnection::errorsNeverShowThePassword()
{
    QFETCH(QString, text);
    Connection c;
    try {
        c.Open(QString(text).replace("%1", fixture("sample-password.mdb")).toStdString());
        QFAIL("opened");
    } catch (const ComError &e) {
        QVERIFY2(!QString::fromUtf8(e.what()).contains("Secreto"), e.what());
    }
}

void TestConnection::stateAndClose()
{
    Connection c;
    QCOMPARE(c.State(), 0L);
    QVERIFY(!c.sqlHandle());
    Recordset early;
    QCOMPARE(errorOf([&] { early.Open(namesQuery(), c); }), hr::kWrongState);
    QCOMPARE(early.State(), 0L);

    c.Open(connectionString(samplePath()));
    QCOMPARE(c.State(), 1L);
    // A second Open is refused and leaves the open database alone.
    QCOMPARE(errorOf([&] { c.Open(connectionString("/nowhere/x.mdb")); }), hr::kWrongState);
    QCOMPARE(c.State(), 1L);

    // A recordset opened before Close reads on to its end.
    Recordset rs;
    rs.Open(namesQuery(), c);
    c.Close();
    QCOMPARE(c.State(), 0L);
    QVERIFY(!c.sqlHandle());
    qsizetype rows = 0;
    for (; !rs.Eof(); rs.MoveNext())
        ++rows;
    QCOMPARE(rows, lines(fixture("sample.order.txt")).size());
    rs.Close();
    c.Close();
    QCOMPARE(c.State(), 0L);

    c.Open(connectionString(samplePath()));
    QCOMPARE(c.State(), 1L);
}

// The four lookups of the program on sample.mdb.
void TestConnection::lookupQueries_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("synonyms of Quercus rugosa Née, in name order")
        << "synonyms"
        << "311"
        << QStringList{"Quercus diversicolor Trel.", "Quercus reticulata Bonpl.",
               "Quercus vellifera Trel."};
    QTest::newRow("two correct names of Rubus fruticosus L.")
        << "correct"
        << "401" << QStringList{"Rubus plicatus Weihe & Nees", "Rubus ulmifolius Schott"};
    QTest::newRow("link to a missing ID gives no row")
        << "correct"
        << "205" << QStringList{"Abies religiosa (Kunth) Schltdl. & Cham."};
    QTest::newRow("two synonyms") << "synonyms"
                                  << "214"
                                  << QStringList{"Abies menziesii Mirb.",
                                         "Pseudotsuga taxifolia (Lamb.) Britton"};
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

void TestConnection::lookupQueries()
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
void TestConnection::namesQueryOrder_data()
{
    QTest::addColumn<QString>("base");
    const QStringList orders
        = QDir(fixture("")).entryList({"*.order.txt"}, QDir::Files, QDir::Name);
    QVERIFY(!orders.isEmpty());
    for (const QString &o : orders) {
        const QString base = o.chopped(QStringLiteral(".order.txt").size());
        QTest::newRow(qPrintable(base)) << base;
    }
}

void TestConnection::namesQueryOrder()
{
    QFETCH(QString, base);
    Connection c;
    c.Open(connectionString(fixture(base + ".mdb").toStdString()));
    Recordset rs;
    rs.Open(namesQuery(), c);
    QStringList names;
    for (; !rs.Eof(); rs.MoveNext()) {
        QCOMPARE(rs.Fields(0).type(), Value::Type::Integer);
        const Value name = rs.Fields(1);
        if (name.isNull()) {
            QVERIFY2(names.isEmpty(), "a Null name after a name");
            continue;
        }
        QCOMPARE(name.type(), Value::Type::Text);
        names << QString::fromStdString(name.text());
    }
    QCOMPARE(names, lines(fixture(base + ".order.txt")));
}

// Texts that cannot run, and their numbers; a refused Open leaves the
// recordset closed and nothing changed.
void TestConnection::refusedTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("error");
    QString noRelacion = QString::fromStdString(synonymsQuery("311"));
    noRelacion.replace(QStringLiteral("Relación"), QStringLiteral("Relacion"));
    QTest::newRow("join without Relación") << noRelacion << int(hr::kNoSuchTable);
    QTest::newRow("unknown table") << "SELECT Nada.ID FROM Nada" << int(hr::kNoSuchTable);
    QTest::newRow("unknown column") << "SELECT Taxa.Nada FROM Taxa" << int(hr::kSyntaxError);
    QTest::newRow("bad syntax") << "SELEC Taxa.ID FROM Taxa" << int(hr::kSyntaxError);
    QTest::newRow("empty text") << "" << int(hr::kSyntaxError);
    QTest::newRow("second statement")
        << "SELECT Taxa.ID FROM Taxa; SELECT 1" << int(hr::kSyntaxError);
    QTest::newRow("delete") << "DELETE FROM Taxa" << int(hr::kSyntaxError);
    QTest::newRow("update") << "UPDATE Taxa SET Estatus = 0" << int(hr::kSyntaxError);
    QTest::newRow("drop") << "DROP TABLE Taxa" << int(hr::kSyntaxError);
    QTest::newRow("create") << "CREATE TABLE t(x)" << int(hr::kSyntaxError);
    QTest::newRow("attach") << "ATTACH '%1' AS other" << int(hr::kSyntaxError);
    QTest::newRow("pragma") << "PRAGMA table_info(Taxa)" << int(hr::kSyntaxError);
}

void TestConnection::refusedTexts()
{
    QFETCH(QString, text);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QString attached = dir.filePath("made.db");
    Recordset rs;
    QCOMPARE(
        errorOf([&] { rs.Open(QString(text).replace("%1", attached).toStdString(), sample_); }),
        error);
    QCOMPARE(rs.State(), 0L);
    QVERIFY(!QFile::exists(attached));
    QCOMPARE(column(sample_, statusQuery("311")), QStringList{"2"});
    QCOMPARE(column(sample_, "SELECT COUNT(*) FROM Taxa").value(0), QStringLiteral("61"));
}

// Equality and ORDER BY served by the tables' indexes give what SQLite's
// own comparison gives: values of other types, the engine's order (case
// ignored, accents counted), other collations, descending order.
void TestConnection::equalityAndOrderSemantics_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("ID as text") << "SELECT Taxa.ID FROM Taxa WHERE Taxa.ID = '311'"
                                << QStringList{"311"};
    QTest::newRow("ID as whole real")
        << "SELECT Taxa.ID FROM Taxa WHERE Taxa.ID = 311.0" << QStringList{"311"};
    QTest::newRow("ID as fraction")
        << "SELECT Taxa.ID FROM Taxa WHERE Taxa.ID = 311.5" << QStringList{};
    QTest::newRow("ID Null") << "SELECT Taxa.ID FROM Taxa WHERE Taxa.ID = NULL" << QStringList{};
    QTest::newRow("ID in a list") << "SELECT Taxa.ID FROM Taxa WHERE Taxa.ID IN (-8, 311, 5) "
                                     "ORDER BY Taxa.ID"
                                  << QStringList{"-8", "311"};
    QTest::newRow("several rows of one key")
        << "SELECT Relación.IDválido FROM Relación WHERE Relación.IDsinónimo = 205 ORDER BY 1"
        << QStringList{"204", "9999"};
    QTest::newRow("name in other case")
        << "SELECT Taxa.ID FROM Taxa WHERE Taxa.Taxa = 'QUERCUS RUGOSA NÉE'" << QStringList{"311"};
    QTest::newRow("name, accent differs")
        << "SELECT Taxa.ID FROM Taxa WHERE Taxa.Taxa = 'Quercus rugosa Nee'" << QStringList{};
    QTest::newRow("name, binary comparison")
        << "SELECT Taxa.ID FROM Taxa WHERE Taxa.Taxa = 'QUERCUS RUGOSA NÉE' COLLATE BINARY"
        << QStringList{};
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
    QTest::newRow("name, trailing blanks ignored")
        << "SELECT Taxa.ID FROM Taxa WHERE Taxa.Taxa = 'Fagus sylvatica L.  ' COLLATE RTRIM"
        << QStringList{"318"};
    QTest::newRow("binary order is not the engine's")
        << "SELECT Taxa.Taxa FROM Taxa ORDER BY Taxa.Taxa COLLATE BINARY DESC LIMIT 2"
        << QStringList{"×Cupressocyparis leylandii (A.B.Jacks. & Dallim.) Dallim.",
               "Thlaspi bursa-pastoris L."};
    QTest::newRow("descending") << "SELECT Taxa.Taxa FROM Taxa ORDER BY Taxa.Taxa DESC LIMIT 2"
                                << QStringList{
                                       "Thlaspi bursa-pastoris L.", "Taxus communis J.Nelson"};
    QTest::newRow("hyphen decides last")
        << "SELECT Taxa.Taxa FROM Taxa WHERE Taxa.Taxa LIKE 'Robinia%' ORDER BY Taxa.Taxa"
        << QStringList{"Robinia pseudoacacia L.", "Robinia pseudo-acacia L."};
}

void TestConnection::equalityAndOrderSemantics()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(column(sample_, text.toStdString()), expected);
}

void TestConnection::fieldsByNameAndPosition()
{
    Recordset rs;
    rs.Open(statusQuery("311"), sample_);
    QCOMPARE(rs.State(), 1L);
    for (const char *name : {"Estatus", "estatus", "ESTATUS"})
        QCOMPARE(show(rs.Fields(name)), QStringLiteral("2"));
    QCOMPARE(show(rs.Fields(0)), QStringLiteral("2"));
    QCOMPARE(errorOf([&] { rs.Fields("Taxa.Estatus"); }), hr::kItemNotFound);
    QCOMPARE(errorOf([&] { rs.Fields("Familia"); }), hr::kItemNotFound);
    QCOMPARE(errorOf([&] { rs.Fields(1); }), hr::kItemNotFound);
    QCOMPARE(errorOf([&] { rs.Fields(-1); }), hr::kItemNotFound);
    rs.Close();

    rs.Open(familyQuery("311"), sample_);
    QCOMPARE(show(rs.Fields("Familia")), QStringLiteral("Fagaceae"));
    rs.Close();

    rs.Open(synonymsQuery("311"), sample_);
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
void TestConnection::fieldValueTypes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    const QString status = "SELECT Taxa.Estatus FROM Taxa ORDER BY Taxa.ID";
    QTest::newRow("integer status")
        << "sample.mdb" << QString::fromStdString(statusQuery("-7")) << QStringList{"2"};
    QTest::newRow("real status") << "odd-double-status.mdb" << status
                                 << QStringList{"real:1", "real:2", "real:1.5", "real:2.5",
                                        "real:0.5", "real:3", "real:1.4999", "real:100000",
                                        "<null>"};
    QTest::newRow("text status") << "odd-text-status.mdb" << status
                                 << QStringList{"2", "1", " 2", "2.5", "abc", "70000", "2", "2",
                                        "<null>", "1.5", "1", "-1"};
    QTest::newRow("Null family and name") << "odd-text-status.mdb"
                                          << "SELECT Taxa.Familia || '/' || Taxa.Taxa FROM Taxa "
                                             "WHERE Taxa.ID IN (7, 8) ORDER BY Taxa.ID"
                                          << QStringList{"<null>", "<null>"};
}

void TestConnection::fieldValueTypes()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    Connection c;
    c.Open(connectionString(fixture(file).toStdString()));
    QCOMPARE(column(c, text.toStdString()), expected);
}

void TestConnection::readingOutsideRows()
{
    Recordset rs;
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
    QCOMPARE(errorOf([&] { rs.Fields("Nada"); }), hr::kItemNotFound);
    QCOMPARE(errorOf([&] { rs.MoveNext(); }), hr::kWrongState);
    QCOMPARE(errorOf([&] { rs.Open(statusQuery("311"), sample_); }), hr::kWrongState);
    rs.Close();
    rs.Close();
    QCOMPARE(rs.State(), 0L);

    // Past the last row, and again after reopening.
    for (int round = 0; round < 2; ++round) {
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

// The names come as the stored bytes, equal to Fields(), and stay readable
// once the recordset and the connection are closed; a text the query makes,
// a number or Null is not stored.
void TestConnection::storedTexts()
{
    std::shared_ptr<const void> keep;
    std::vector<std::string_view> names;
    QStringList expected;
    {
        Connection c;
        c.Open(connectionString(samplePath()));
        Recordset rs;
        rs.Open(namesQuery(), c);
        keep = rs.StoredTexts();
        QVERIFY(keep);
        for (; !rs.Eof(); rs.MoveNext()) {
            std::string_view name;
            QVERIFY(rs.StoredText(1, name));
            QCOMPARE(QString::fromUtf8(name.data(), qsizetype(name.size())), show(rs.Fields(1)));
            names.push_back(name);
            std::string_view unchanged = "x";
            QVERIFY(!rs.StoredText(0, unchanged)); // an ID
            QCOMPARE(unchanged, std::string_view("x"));
            expected << show(rs.Fields(1));
        }
        QCOMPARE(errorOf([&] { rs.StoredText(1, names.front()); }), hr::kWrongState);
        rs.Close();
        QVERIFY(!rs.StoredTexts());

        rs.Open("SELECT Taxa.Taxa || 'x', Taxa.Familia, NULL FROM Taxa", c);
        std::string_view text;
        QVERIFY(!rs.StoredText(0, text));
        QVERIFY(rs.StoredText(1, text));
        QVERIFY(!rs.StoredText(2, text));
        QCOMPARE(errorOf([&] { rs.StoredText(3, text); }), hr::kItemNotFound);
        rs.Close();
        // Sorted by SQLite itself, the texts are its copies.
        rs.Open("SELECT Taxa.Familia FROM Taxa ORDER BY Taxa.ID", c);
        QVERIFY(!show(rs.Fields(0)).isEmpty());
        QVERIFY(!rs.StoredText(0, text));
    }
    QStringList read;
    for (const std::string_view name : names)
        read << QString::fromUtf8(name.data(), qsizetype(name.size()));
    QCOMPARE(read, expected);
    QCOMPARE(read.size(), lines(fixture("sample.order.txt")).size());
}

void TestConnection::storedRowsAtOnce_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("skip"); // rows read one by one first
    QTest::addColumn<bool>("atOnce");
    const QString names = QString::fromStdString(namesQuery());
    QTest::newRow("names") << "sample.mdb" << names << 0 << true;
    QTest::newRow("names, odd values") << "odd-text-status.mdb" << names << 0 << true;
    QTest::newRow("names, from the third row") << "collation.mdb" << names << 2 << true;
    QTest::newRow("in table order")
        << "sample.mdb"
        << "SELECT Taxa.Familia, Taxa.Estatus, Taxa.ID FROM Taxa" << 0 << true;
    QTest::newRow("a column twice") << "sample.mdb"
                                    << "SELECT Taxa, Taxa FROM Taxa ORDER BY Taxa" << 0 << true;
    QTest::newRow("condition") << "sample.mdb"
                               << "SELECT ID, Taxa FROM Taxa WHERE ID > 300 ORDER BY Taxa" << 0
                               << false;
    QTest::newRow("condition on text")
        << "sample.mdb"
        << "SELECT ID, Taxa FROM Taxa WHERE Taxa <> 'x' ORDER BY Taxa" << 0 << false;
    QTest::newRow("lookup") << "sample.mdb" << QString::fromStdString(statusQuery("311")) << 0
                            << false;
    QTest::newRow("limit") << "sample.mdb"
                           << "SELECT ID, Taxa FROM Taxa ORDER BY Taxa LIMIT 3" << 0 << false;
    QTest::newRow("offset") << "sample.mdb"
                            << "SELECT ID, Taxa FROM Taxa ORDER BY Taxa LIMIT -1 OFFSET 2" << 0
                            << false;
    QTest::newRow("computed") << "sample.mdb"
                              << "SELECT ID + 1, Taxa FROM Taxa ORDER BY Taxa" << 0 << false;
    QTest::newRow("constant") << "sample.mdb"
                              << "SELECT 1, Taxa FROM Taxa ORDER BY Taxa" << 0 << false;
    QTest::newRow("sorted by SQLite") << "sample.mdb"
                                      << "SELECT ID, Taxa FROM Taxa ORDER BY ID" << 0 << false;
    QTest::newRow("descending") << "sample.mdb"
                                << "SELECT ID, Taxa FROM Taxa ORDER BY Taxa DESC" << 0 << false;
    QTest::newRow("distinct") << "sample.mdb"
                              << "SELECT DISTINCT Familia FROM Taxa" << 0 << false;
    QTest::newRow("join") << "sample.mdb" << QString::fromStdString(synonymsQuery("311")) << 0
                          << false;
    QTest::newRow("cross join") << "sample.mdb"
                                << "SELECT Taxa.ID, Relación.IDválido FROM Taxa, Relación" << 0
                                << false;
    QTest::newRow("no table") << "sample.mdb"
                              << "SELECT 1" << 0 << false;
}

// A plain walk of one table is read at once, giving exactly the rows and
// values that reading it row by row gives; anything else is refused and
// leaves the recordset where it was.
void TestConnection::storedRowsAtOnce()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(int, skip);
    QFETCH(bool, atOnce);
    Connection c;
    c.Open(connectionString(fixture(file).toStdString()));
    const std::string sql = text.toStdString();
    Recordset byRow;
    byRow.Open(sql, c);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(c.sqlHandle(), sql.c_str(), -1, &st, nullptr);
    const int columns = sqlite3_column_count(st);
    sqlite3_finalize(st);
    QStringList expected;
    for (int r = 0; !byRow.Eof(); ++r, byRow.MoveNext()) {
        if (r < skip)
            continue;
        QStringList row;
        for (int j = 0; j < columns; ++j)
            row << show(byRow.Fields(j));
        expected << row.join(QLatin1Char('|'));
    }
    QVERIFY(!expected.isEmpty());

    Recordset rs;
    rs.Open(sql, c);
    for (int r = 0; r < skip; ++r)
        rs.MoveNext();
    const QString current = show(rs.Fields(0));
    Recordset::StoredRows rows;
    QCOMPARE(rs.ReadStoredRows(rows), atOnce);
    if (!atOnce) {
        QVERIFY(!rs.Eof());
        QCOMPARE(show(rs.Fields(0)), current);
        return;
    }
    QVERIFY(rs.Eof());
    QCOMPARE(static_cast<int>(rows.columns.size()), columns);
    QStringList got;
    for (std::size_t k = 0; k < rows.count; ++k) {
        QStringList row;
        for (const ColumnData *col : rows.columns) {
            const std::size_t r = rows.row(k);
            if (col->isNull(r))
                row << QStringLiteral("<null>");
            else if (col->type() == ColumnData::Type::Integer)
                row << QString::number(col->integer(r));
            else if (col->type() == ColumnData::Type::Real)
                row << QStringLiteral("real:") + QString::number(col->real(r));
            else
                row << QString::fromUtf8(col->text(r).data(), qsizetype(col->text(r).size()));
        }
        got << row.join(QLatin1Char('|'));
    }
    QCOMPARE(got, expected);
    QVERIFY(!rs.ReadStoredRows(rows)); // at EOF
    rs.Close();
    QCOMPARE(errorOf([&] { rs.ReadStoredRows(rows); }), hr::kWrongState);
}

// Every table that a lookup reads is reached through an index ("lookup"),
// never walked whole ("all rows"); the names query walks Taxa in name
// order, so SQLite does not sort it. (EXPLAIN QUERY PLAN calls every use of
// a virtual table a SCAN; what the table does is in the text after it.) The
// join queries may sort their few rows themselves.
void TestConnection::lookupsNeverScan_data()
{
    // The planner weighs an index against a walk by the number of rows, so
    // a tiny, an empty and a large list are asked.
    QTest::addColumn<QString>("file");
    QTest::newRow("sample") << "sample.mdb";
    QTest::newRow("empty") << "empty.mdb";
    QTest::newRow("names-40k") << "names-40k.mdb";
}

void TestConnection::lookupsNeverScan()
{
    QFETCH(QString, file);
    Connection c;
    c.Open(connectionString(fixture(file).toStdString()));
    const QStringList names = plan(c, namesQuery());
    QCOMPARE(names.size(), 1);
    QVERIFY2(names[0].contains("VIRTUAL TABLE INDEX") && names[0].endsWith(":ordered Taxa"),
        qPrintable(names.join('\n')));

    for (const std::string &sql :
        {statusQuery("311"), familyQuery("-7"), synonymsQuery("311"), correctNamesQuery("-8")}) {
        const QStringList lines = plan(c, sql);
        int tables = 0;
        for (const QString &line : lines) {
            if (line.startsWith("USE TEMP B-TREE FOR ORDER BY"))
                continue;
            QVERIFY2(line.contains(":lookup ID") || line.contains(":lookup IDválido")
                    || line.contains(":lookup IDsinónimo"),
                qPrintable(QString::fromStdString(sql) + "\n" + lines.join('\n')));
            ++tables;
        }
        QCOMPARE(tables, sql.find("JOIN") != std::string::npos ? 3 : 1);
    }
}

// Lookups that are legitimately heavy finish with every row, in order: the
// limits on a query's work leave room for a correct name with thousands of
// long synonyms, and for the names query on a large list. Sorting them
// keeps its data in memory: SQLite opens no file (it would open a nameless
// temporary one to spill a sort larger than its cache, a few MB).
void TestConnection::heavyLookupsSucceed_data()
{
    QTest::addColumn<int>("synonyms");
    QTest::addColumn<int>("length");
    QTest::newRow("10,000 synonyms of 255 characters") << 10000 << 255;
    QTest::newRow("50,000 synonyms of 30 characters") << 50000 << 30;
}

void TestConnection::heavyLookupsSucceed()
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
void TestConnection::rowsThatAllJoinAreStopped_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("length");
    QTest::newRow("130,000 rows of a 255-character name") << 100 << 13 << 255;
    QTest::newRow("130,000 rows of a 4,000-character memo") << 100 << 13 << 4000;
    QTest::newRow("2.5 billion rows of a 6-character name") << 1428 << 1255 << 6;
}

void TestConnection::rowsThatAllJoinAreStopped()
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
void TestConnection::limitsGrowWithTheDatabase()
{
    const auto tables = manySynonyms(999, 20); // 1,000 Taxa rows, 999 Relación rows
    const QueryMeter meter(tables);
    QCOMPARE(meter.limits().values, QueryMeter::kBaseValues + 1999 * QueryMeter::kValuesPerRow);
    QCOMPARE(meter.limits().work, QueryMeter::kBaseWork + 1999 * QueryMeter::kWorkPerRow);
    QCOMPARE(meter.limits().textBytes, QueryMeter::kBaseTextBytes + std::size_t(1000) * 20);
}

// Indexes built beside the program give the answers built on first use
// gives, whether a lookup comes before, during or after the build.
void TestConnection::buildIndexesGivesTheSameAnswers()
{
    const std::string path = fixture(QStringLiteral("sample.mdb")).toStdString();
    Connection lazy;
    lazy.Open(connectionString(path));
    Connection built;
    built.Open(connectionString(path));
    built.WaitForIndexes(); // nothing started: returns at once
    built.BuildIndexes();
    for (const char *id : {"201", "-7", "-8", "311", "0"}) {
        QCOMPARE(column(built, synonymsQuery(id)), column(lazy, synonymsQuery(id)));
        QCOMPARE(column(built, correctNamesQuery(id)), column(lazy, correctNamesQuery(id)));
        QCOMPARE(column(built, statusQuery(id)), column(lazy, statusQuery(id)));
    }
    built.WaitForIndexes();
    built.BuildIndexes(); // once only
    QCOMPARE(column(built, synonymsQuery("201")), column(lazy, synonymsQuery("201")));
    built.Close();
    built.BuildIndexes(); // closed: nothing to do
    built.WaitForIndexes();
}

namespace {
// The threads this process has now, from /proc.
int threadsNow()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}
} // namespace

// A file of 100 tables more (copies of Taxa, whose page maps all name every
// page) is read on the threads the budget allows, not on a thread per
// table: the process never has more than its own threads and the budget's
// while opening it.
void TestConnection::manyTablesReadOnFewThreads()
{
    QTemporaryDir dir;
    const std::string bytes
        = widened::widenedMaps(fixture(QStringLiteral("sample.mdb")).toStdString(), 100);
    QVERIFY(!bytes.empty());
    const std::string path = dir.filePath(QStringLiteral("many.mdb")).toStdString();
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    std::atomic<bool> done{false};
    std::atomic<int> peak{0};
    const int before = threadsNow();
    QVERIFY(before > 0);
    std::thread watcher([&] { // one more thread, counted in `before + 1`
        while (!done) {
            peak = std::max(peak.load(), threadsNow());
            std::this_thread::yield();
        }
    });
    Connection c;
    const long error = errorOf([&] { c.Open(connectionString(path)); });
    done = true;
    watcher.join();
    QCOMPARE(error, 0);
    QCOMPARE(column(c, namesQuery(), 1).size(), lines(fixture("sample.order.txt")).size());
    QVERIFY2(peak <= before + 1 + static_cast<int>(parallel::threadBudget()),
        qPrintable(QStringLiteral("%1 threads, %2 before, budget %3")
                       .arg(peak.load())
                       .arg(before)
                       .arg(parallel::threadBudget())));
}

// The texts the program builds (data/Consultas) are, to the character,
// the five texts this test runs.
void TestConnection::programBuildsTheseTexts()
{
    QCOMPARE(Consultas::Nombres(), namesQuery());
    for (const std::int32_t id : {0, 201, -7, -8, 2147483647, -2147483647 - 1}) {
        const std::string text = std::to_string(id);
        QCOMPARE(Consultas::Estatus(id), statusQuery(text));
        QCOMPARE(Consultas::Sinonimos(id), synonymsQuery(text));
        QCOMPARE(Consultas::Validos(id), correctNamesQuery(text));
        QCOMPARE(Consultas::Familia(id), familyQuery(text));
    }
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
