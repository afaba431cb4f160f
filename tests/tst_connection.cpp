// Connections end to end: connection strings, the failures that Open tells
// apart, the password never shown, state and close, the indexes built
// beside the program, connections sharing one's tables, and the threads
// that reading a file takes.
#include "Consultas.h"
#include "SqlTestSupport.h"
#include "TestData.h"
#include "WidenedMaps.h"
#include "jet/ComError.h"
#include "parallel/Parallel.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fstream>
#include <thread>

using namespace orv;
using namespace sqltest;

using testsupport::errorOf;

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
    void buildIndexesGivesTheSameAnswers();
    void sharedConnectionsAnswerSideBySide();
    void sharedConnectionsAndTablesReadOnUse();
    void manyTablesReadOnFewThreads();

private:
    std::string samplePath() const { return fixture("sample.mdb").toStdString(); }
    // Kept open from one test to the next. Whatever uses it must close its recordsets and change
    // nothing, as later tests expect the fixture's values.
    Connection sample_;
};

// Qt Test calls this before each test function, and again before each of its data rows.
void TestConnection::init()
{
    // The state is asked first because Open on an open connection fails with hr::kWrongState, as
    // stateAndClose shows.
    if (sample_.State() == 0)
        sample_.Open(connectionString(samplePath()));
}

// The texts the program builds (data/Consultas) are, to the character,
// the five texts this test runs.
void TestConnection::programBuildsTheseTexts()
{
    QCOMPARE(Consultas::Nombres(), namesQuery());
    // Both ends of the 32-bit range are tried, so sign and digits must come out in full. The
    // lowest value is written as a difference because 2147483648 does not fit an int, and the
    // minus sign is applied only after the number is read.
    for (const std::int32_t id : {0, 201, -7, -8, 2147483647, -2147483647 - 1}) {
        const std::string text = std::to_string(id);
        QCOMPARE(Consultas::Estatus(id), statusQuery(text));
        QCOMPARE(Consultas::Sinonimos(id), synonymsQuery(text));
        QCOMPARE(Consultas::Validos(id), correctNamesQuery(text));
        QCOMPARE(Consultas::Familia(id), familyQuery(text));
    }
}

// The rows fix the rule: quotes appear for a semicolon, an equals sign, a quote of either kind, or
// a blank or tab at an end. Double quotes are the first choice; single ones serve when the value
// holds double quotes and no single ones.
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
    // With both kinds inside, the outer quotes are double, each inner double quote is written
    // twice and the apostrophe stays single: it's "x" becomes "it's ""x""".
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
    // The orv:: is needed: within this class the bare name means the test slot of the same name,
    // which hides the function.
    QCOMPARE(QString::fromStdString(orv::quoteConnectionValue(value.toStdString())), quoted);
}

// A file whose name needs quoting is opened, and not the decoy that a
// careless reader of the string would take instead (sample.mdb under the
// name, collation.mdb as the decoy).
void TestConnection::quotedPathOpensThatFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("decoy");
    // Without quotes the value would end at the semicolon, and the path would be that of the decoy
    // "semi".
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
    // Blanks around an unquoted value are dropped, so without quotes the name would lose its two
    // blanks and become the decoy's.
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
    // State 1 would also hold if the decoy had been opened, so an answer that sample.mdb is known
    // to give is checked as well.
    QCOMPARE(column(c, familyQuery("311")), QStringList{"Fagaceae"});
}

// Keys in any case, blanks, quotes of either kind, empty parts and repeated
// keys; and the strings that Open must refuse, with their numbers.
void TestConnection::connectionStringForms_data()
{
    // An error of 0 means that the string opens the file.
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
    // The first Data Source names a file that does not exist, so a reader that kept the first of
    // the two would fail to open it.
    QTest::newRow("last key wins") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/nowhere/x.mdb;"
                                      "Data Source=%1;"
                                   << 0;
    QTest::newRow("unknown keys ignored")
        << "Provider=Microsoft.Jet.OLEDB.4.0;Persist Security Info=False;Mode=Read;Data Source=%1"
        << 0;
    QTest::newRow("other provider")
        << "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%1" << int(hr::kProviderNotFound);
    QTest::newRow("no provider") << "Data Source=%1" << int(hr::kProviderNotFound);
    // The provider name must match as a whole, though in any case; a right beginning is not
    // enough.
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
    // The one account taken is Admin, which may also be left out, as other rows do.
    QTest::newRow("other account") << "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Bob;Data Source=%1"
                                   << int(hr::kAuthenticationFailed);
    // "Password" alone is the password of the account, a different key from "Jet OLEDB:Database
    // Password", and here it is refused with the number for a failed logon.
    QTest::newRow("account password")
        << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Password=x"
        << int(hr::kAuthenticationFailed);
}

void TestConnection::connectionStringForms()
{
    QFETCH(QString, text);
    QFETCH(int, error);
    Connection c;
    // replace() changes the string it is called on, so it works on a copy. The path goes in
    // unquoted, since the rows bring their own quotes; the fixture folder must therefore have no
    // semicolon, equals sign or quote in its path, or the rows would test something else.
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
    // The word in this column also picks the branch in openFailures that makes the file, so a new
    // word needs a new branch there, unless the file is meant to be missing.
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
    // Only the case differs from the right password of the next row, so the comparison must
    // respect case.
    QTest::newRow("password, wrong case") << "password"
                                          << "tavrolin2003" << int(hr::kAuthenticationFailed);
    // The same file opens here, which shows that the two rows before it fail for the password and
    // not for the file.
    QTest::newRow("password, right") << "password"
                                     << "Tavrolin2003" << 0;
    // A password given for a file that has none is an error and is not ignored.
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
    // The lambda must return nothing, as a failed QVERIFY leaves it with a plain return. The file
    // is closed when the lambda ends, so the content is on disk before Open reads it.
    auto write = [&](const QByteArray &content) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    // "missing" matches no branch, so nothing is made at the path. The damaged files are cut from
    // the good sample: its first 4096 bytes, or its first half.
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
    // The SQLite handle must follow the state: a refused Open may not leave a half-made database
    // behind.
    QCOMPARE(c.sqlHandle() != nullptr, error == 0);
    // Close comes after failures as well as after the successful row, so it must accept a closed
    // connection. The same object then opens a good file; had the refused Open left it open, the
    // next one would throw hr::kWrongState.
    c.Close();
    c.Open(connectionString(samplePath()));
    QCOMPARE(c.State(), 1L);
}

// No failure repeats the password, whatever part of Open refuses.
void TestConnection::errorsNeverShowThePassword_data()
{
    QTest::addColumn<QString>("text"); // %1: sample-password.mdb
    // The semicolon inside the password is deliberate: a reader that split the string there would
    // have "Secreto" as a part of its own and might quote it in a message.
    const QString tail = ";Jet OLEDB:Database Password='Ojo;Secreto';";
    QTest::newRow("wrong password") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1" + tail;
    QTest::newRow("missing file") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1.x" + tail;
    QTest::newRow("other provider") << "Provider=SQLOLEDB;Data Source=%1" + tail;
    QTest::newRow("unclosed quote") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet "
                                       "OLEDB:Database Password='Ojo;Secreto";
    // Without the equals sign the password is no value at all. The string falls into parts such as
    // "Secreto", and the complaint about a malformed part must not repeat it.
    QTest::newRow("part without equals") << "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1;Jet "
                                            "OLEDB:Database Password Ojo;Secreto";
}

void TestConnection::errorsNeverShowThePassword()
{
    QFETCH(QString, text);
    Connection c;
    // errorOf gives the number alone, and this test needs the message, so the error is caught
    // here. An Open that succeeds is a failure in every row.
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
    // A recordset cannot open on a closed connection, and the refusal leaves it closed too.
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
    // The loop counts every row, while the order file lists the names that are not Null. The two
    // agree because sample.mdb has no Null name.
    QCOMPARE(rows, lines(fixture("sample.order.txt")).size());
    rs.Close();
    // Closing a closed connection is allowed and changes nothing, and the object can be opened
    // again afterwards.
    c.Close();
    QCOMPARE(c.State(), 0L);

    c.Open(connectionString(samplePath()));
    QCOMPARE(c.State(), 1L);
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

    // Only some columns' indexes, names in another case and names of no
    // table or column among them: the same answers again.
    Connection some;
    some.Open(connectionString(path));
    some.BuildIndexes({{"taxa", "id"}, {"Relación", "IDVÁLIDO"}, {"Relación", "IDsinónimo"},
        {"Nada", "ID"}, {"Taxa", "Nada"}, {"Taxa", "Taxa"}});
    for (const char *id : {"201", "-7", "311"}) {
        QCOMPARE(column(some, synonymsQuery(id)), column(lazy, synonymsQuery(id)));
        QCOMPARE(column(some, correctNamesQuery(id)), column(lazy, correctNamesQuery(id)));
        QCOMPARE(column(some, statusQuery(id)), column(lazy, statusQuery(id)));
    }
    some.WaitForIndexes();
}

// A connection opened on another's tables answers as the other does, on
// threads of their own at the same time (the indexes, shared, built by
// whichever asks first), and goes on after the other is closed.
void TestConnection::sharedConnectionsAnswerSideBySide()
{
    Connection first;
    Connection shared;
    QCOMPARE(errorOf([&] { shared.OpenSharing(first); }), hr::kWrongState); // closed
    QCOMPARE(shared.State(), 0L);
    first.Open(connectionString(samplePath()));
    const std::vector<const char *> ids = {"201", "-7", "-8", "311", "0", "5"};
    std::vector<QStringList> expected;
    for (const char *id : ids)
        for (const std::string &q :
            {synonymsQuery(id), correctNamesQuery(id), statusQuery(id), familyQuery(id)})
            expected.push_back(column(first, q));
    Connection fresh;
    fresh.Open(connectionString(samplePath())); // its indexes not built yet
    shared.OpenSharing(fresh);
    QCOMPARE(shared.State(), 1L);
    QCOMPARE(errorOf([&] { shared.OpenSharing(fresh); }), hr::kWrongState); // open
    std::vector<std::unique_ptr<Connection>> more;
    more.reserve(6);
    for (int i = 0; i < 6; ++i) {
        more.push_back(std::make_unique<Connection>());
        more.back()->OpenSharing(i % 2 ? fresh : shared);
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    threads.reserve(more.size());
    for (auto &c : more)
        threads.emplace_back([&, conn = c.get()] {
            for (int round = 0; round < 30; ++round) {
                std::size_t k = 0;
                for (const char *id : ids)
                    for (const std::string &q : {synonymsQuery(id), correctNamesQuery(id),
                             statusQuery(id), familyQuery(id)})
                        if (column(*conn, q) != expected[k++])
                            ++wrong;
            }
        });
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(wrong.load(), 0);
    fresh.Close();
    QCOMPARE(column(shared, synonymsQuery("201")), expected[0]);
    QCOMPARE(column(shared, namesQuery(), 1).size(), lines(fixture("sample.order.txt")).size());
}

// A table read on use is shared once read; one not read yet when the
// connection is shared is read by each connection that names it.
void TestConnection::sharedConnectionsAndTablesReadOnUse()
{
    Connection whole;
    whole.Open(connectionString(samplePath()));
    Connection first;
    first.ReadTablesAtOnce({"Taxa"});
    first.Open(connectionString(samplePath()));
    Connection before; // Relación not read yet
    before.OpenSharing(first);
    for (const char *id : {"201", "214", "202", "5"}) {
        QCOMPARE(column(before, synonymsQuery(id)), column(whole, synonymsQuery(id)));
        QCOMPARE(column(first, correctNamesQuery(id)), column(whole, correctNamesQuery(id)));
    }
    Connection after; // Relación read by `first`
    after.OpenSharing(first);
    first.Close();
    for (const char *id : {"201", "214", "202", "5"})
        QCOMPARE(column(after, correctNamesQuery(id)), column(whole, correctNamesQuery(id)));
    QCOMPARE(column(after, familyQuery("201")), column(whole, familyQuery("201")));
}

namespace {
// The threads this process has now, from /proc.
int threadsNow()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The line looks like "Threads:" followed by a blank and the number. The label has eight
    // characters, and stoi skips the blank after them.
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    // Reached where /proc is not available; the test checks for a positive count before it relies
    // on this.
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
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete before Open reads it.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    std::atomic<bool> done{false};
    std::atomic<int> peak{0};
    // Taken before the watcher starts, so the watcher itself has to be added to the limit below.
    const int before = threadsNow();
    QVERIFY(before > 0);
    std::thread watcher([&] { // one more thread, counted in `before + 1`
        while (!done) {
            // Only this thread writes `peak`, so reading it and storing the larger value in two
            // steps loses nothing.
            peak = std::max(peak.load(), threadsNow());
            std::this_thread::yield();
        }
    });
    Connection c;
    // An error becomes a number here and does not leave the function: destroying a std::thread
    // that was not joined ends the program.
    const long error = errorOf([&] { c.Open(connectionString(path)); });
    // The watcher is stopped and joined before the first check, because a failed QCOMPARE returns
    // from the function at once.
    done = true;
    watcher.join();
    QCOMPARE(error, 0);
    QCOMPARE(column(c, namesQuery(), 1).size(), lines(fixture("sample.order.txt")).size());
    // With 1 thread before and a budget of 8, for example, the limit is 1 + 1 + 8 = 10, far below
    // one thread for each of the hundred added tables.
    QVERIFY2(peak <= before + 1 + static_cast<int>(parallel::threadBudget()),
        qPrintable(QStringLiteral("%1 threads, %2 before, budget %3")
                       .arg(peak.load())
                       .arg(before)
                       .arg(parallel::threadBudget())));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
