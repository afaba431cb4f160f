// The shared connection: opening, its two messages (shown so that they fit
// the screen), and finding it closed.

#include "MensajesConexion.h"
#include "ModKetra.h"
#include "TestSupport.h"
#include "jet/ComError.h"
#include "sql/Recordset.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

using ModKetra::Abrir_Conexion;
using ModKetra::cnnBaseDatos;
using testsupport::ProgramFolder;

class TestModKetra : public QObject {
    Q_OBJECT

private slots:
    void opensWhateverThePathHolds_data();
    void opensWhateverThePathHolds();
    void failureMessages_data();
    void failureMessages();
    void missingMessageNamesTheFolderGiven_data();
    void missingMessageNamesTheFolderGiven();
    void passwordFromCaller();
    void verificarKeepsAnOpenConnection();
    void verificarReopensAClosedConnection();
    void verificarFailsWhenTheFileIsGone();
    void messageFitsTheScreen_data();
    void messageFitsTheScreen();
};

namespace {
qint64 countNames()
{
    orv::Recordset rs;
    rs.Open("SELECT Taxa.ID FROM Taxa", *cnnBaseDatos);
    qint64 n = 0;
    for (; !rs.Eof(); rs.MoveNext())
        ++n;
    return n;
}
} // namespace

void TestModKetra::opensWhateverThePathHolds_data()
{
    QTest::addColumn<QString>("folderName");
    QTest::newRow("plain") << "plain";
    QTest::newRow("semicolon") << "a;b";
    QTest::newRow("key and value") << "x;Data Source=other.mdb;y";
    QTest::newRow("equals") << "a=b";
    QTest::newRow("double quote") << "a\"b";
    QTest::newRow("single quote") << "l'arbre";
    QTest::newRow("both quotes") << "\"a';b\"";
    QTest::newRow("accents") << "Árboles y señales";
    QTest::newRow("blanks around") << " sp ";
}

// The path goes into the connection string quoted: whatever the folder's
// name holds, the database inside it opens, and no other file.
void TestModKetra::opensWhateverThePathHolds()
{
    QFETCH(QString, folderName);
    ProgramFolder folder;
    const QString dir = folder.path() + QLatin1Char('/') + folderName;
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(QFile::copy(testsupport::fixture("sample.mdb"), dir + "/Tavrolin.mdb"));
    QVERIFY(QFile::copy(testsupport::fixture("empty.mdb"), folder.path() + "/other.mdb"));
    QCOMPARE(Abrir_Conexion(dir + "/Tavrolin.mdb", QString(), cnnBaseDatos, QString()), -1);
    QVERIFY(folder.messages.isEmpty());
    QCOMPARE(cnnBaseDatos->State(), 1L);
    QCOMPARE(countNames(), 61);
}

void TestModKetra::failureMessages_data()
{
    QTest::addColumn<QString>("fixtureName"); // empty: no file
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("nombreBase");
    QTest::addColumn<QString>("message"); // %1: the program's folder; empty: none
    const QString missing = QStringLiteral(
        "Error en la conexión con la base de datos, asegurese de que la base de datos está en la "
        "ruta %1 o no está en uso por otro usuario.");
    QTest::newRow("missing") << ""
                             << ""
                             << "" << missing;
    QTest::newRow("no password given") << "sample-password.mdb"
                                       << ""
                                       << ""
                                       << "Error en la conexión con la base de datos , verifique "
                                          "la contraseña";
    QTest::newRow("wrong password, named")
        << "sample-password.mdb"
        << "tavrolin2003"
        << "Tavrolin"
        << "Error en la conexión con la base de datos Tavrolin, verifique la contraseña";
    QTest::newRow("password on a database without one")
        << "sample.mdb"
        << "Tavrolin2003"
        << ""
        << "Error en la conexión con la base de datos , verifique la contraseña";
}

// Each failure gives false and its message, titled with the program's name;
// the message names the program's folder, not the path given.
void TestModKetra::failureMessages()
{
    QFETCH(QString, fixtureName);
    QFETCH(QString, password);
    QFETCH(QString, nombreBase);
    QFETCH(QString, message);
    ProgramFolder folder;
    const QString elsewhere = folder.path() + "/sub";
    QVERIFY(QDir().mkpath(elsewhere));
    if (!fixtureName.isEmpty())
        QVERIFY(QFile::copy(testsupport::fixture(fixtureName), elsewhere + "/db.mdb"));
    QCOMPARE(Abrir_Conexion(elsewhere + "/db.mdb", password, cnnBaseDatos, nombreBase), 0);
    QCOMPARE(folder.messages,
        QStringList{message.contains("%1") ? message.arg(folder.path()) : message});
    QCOMPARE(folder.titles, QStringList{QStringLiteral("Orvendal")});
    QCOMPARE(cnnBaseDatos->State(), 0L);
}

void TestModKetra::missingMessageNamesTheFolderGiven_data()
{
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("carpeta");
    // The folder of a list named in the settings, as the user reads it.
    QTest::newRow("missing list elsewhere") << "/nowhere/Listas/Flora.mdb"
                                            << "/nowhere/Listas";
    // No file to open (the program's folder could not be found): nothing is
    // opened, and the message names what is known of the program's path.
    QTest::newRow("no file at all") << ""
                                    << "./programa";
}

void TestModKetra::missingMessageNamesTheFolderGiven()
{
    QFETCH(QString, ruta);
    QFETCH(QString, carpeta);
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    QCOMPARE(Abrir_Conexion(ruta, QString(), cnnBaseDatos, QString(), carpeta), 0);
    QCOMPARE(folder.messages,
        QStringList{QStringLiteral("Error en la conexión con la base de datos, asegurese de que la "
                                   "base de datos está en la ruta ")
            + carpeta + QStringLiteral(" o no está en uso por otro usuario.")});
    QCOMPARE(cnnBaseDatos->State(), 0L);
}

void TestModKetra::passwordFromCaller()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample-password.mdb")));
    QCOMPARE(
        Abrir_Conexion(folder.database(), QStringLiteral("Tavrolin2003"), cnnBaseDatos, QString()),
        -1);
    QVERIFY(folder.messages.isEmpty());
    QCOMPARE(countNames(), 61);
}

// An open connection is left as it is: the same object, no second open.
void TestModKetra::verificarKeepsAnOpenConnection()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    QCOMPARE(Abrir_Conexion(folder.database(), QString(), cnnBaseDatos, QString()), -1);
    orv::Connection *before = &*cnnBaseDatos;
    QVERIFY(QFile::remove(folder.database())); // a second open would fail now
    QVERIFY(ModKetra::Verificar_Conexion());
    QCOMPARE(&*cnnBaseDatos, before);
    QCOMPARE(cnnBaseDatos->State(), 1L);
    QVERIFY(folder.messages.isEmpty());
}

// A closed connection is opened again on the same database.
void TestModKetra::verificarReopensAClosedConnection()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    QCOMPARE(Abrir_Conexion(folder.database(), QString(), cnnBaseDatos, QString()), -1);
    cnnBaseDatos->Close();
    QCOMPARE(cnnBaseDatos->State(), 0L);
    QVERIFY(ModKetra::Verificar_Conexion());
    QCOMPARE(cnnBaseDatos->State(), 1L);
    QCOMPARE(countNames(), 61);
}

void TestModKetra::verificarFailsWhenTheFileIsGone()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    QCOMPARE(Abrir_Conexion(folder.database(), QString(), cnnBaseDatos, QString()), -1);
    cnnBaseDatos->Close();
    QVERIFY(QFile::remove(folder.database()));
    QVERIFY(!ModKetra::Verificar_Conexion());
    QCOMPARE(folder.messages.size(), 1);
    QVERIFY(folder.messages[0].contains(folder.path()));
}

void TestModKetra::messageFitsTheScreen_data()
{
    QTest::addColumn<int>("folders");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("a short folder") << 1 << false;
    QTest::newRow("99 folders of 200 letters") << 99 << true;
}

// The missing-list message, shown as the program shows it, keeps its text
// to the character and fits the screen's room for windows, its OK button
// inside it, even for a folder path of 20,000 bytes; a short one is the
// plain message box.
void TestModKetra::messageFitsTheScreen()
{
    QFETCH(int, folders);
    QFETCH(bool, scrolls);
    QString carpeta;
    for (int i = 0; i < folders; ++i)
        carpeta += QLatin1Char('/') + QString(200, QChar(u'a' + i % 26));
    const QString expected = MensajesConexion::noDisponible(carpeta);
    QString text;
    QRect box, button, room;
    bool scrolled = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!shown || !shown->isVisible())
            return;
        poll.stop();
        text = shown->text();
        box = shown->frameGeometry();
        QAbstractButton *ok = shown->button(QMessageBox::Ok);
        button = QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size());
        room = shown->screen()->availableGeometry();
        scrolled = shown->findChild<QScrollArea *>() != nullptr;
        ok->click();
    });
    poll.start(10);
    orv::AutoNew<orv::Connection> conexion;
    QCOMPARE(Abrir_Conexion(
                 QStringLiteral("/nowhere/Tavrolin.mdb"), QString(), conexion, QString(), carpeta),
        0);
    QCOMPARE(text, expected);
    QVERIFY2(room.contains(box),
        qPrintable(QStringLiteral("%1x%2 at %3,%4")
                       .arg(box.width())
                       .arg(box.height())
                       .arg(box.x())
                       .arg(box.y())));
    QVERIFY(room.contains(button));
    QCOMPARE(scrolled, scrolls);
}

QTEST_MAIN(TestModKetra)
#include "tst_modketra.moc"
