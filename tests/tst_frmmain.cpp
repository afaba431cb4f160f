// The main window's design and its start-up: captions, geometry, fonts, the
// names in the name box, and the start-up failures.

#include "Consultas.h"
#include "ModKetra.h"
#include "TestSupport.h"
#include "frmMain.h"
#include "sql/Recordset.h"

#include <QFileInfo>
#include <QtTest>

using testsupport::ProgramFolder;

class TestFrmMain : public QObject {
    Q_OBJECT

private slots:
    void designGeometry_data();
    void designGeometry();
    void designFontsAndCaptions();
    void loadCaptions();
    void namesInEngineOrder_data();
    void namesInEngineOrder();
    void fortyThousandNames();
    void namesOutliveTheirConnection();
    void firstKeystrokeWhileTheIndexIsBuilt();
    void startupFailures_data();
    void startupFailures();
    void namesCannotBeRead();
    void emptyDatabaseShowsEmptyWindow();
    void stateAfterLoad();
    void nothingWritten();
};

namespace {
const QString kMissingMessage = QStringLiteral(
    "Error en la conexión con la base de datos, asegurese de que la base de datos está en la ruta "
    "%1 o no está en uso por otro usuario.");
const QString kPasswordMessage
    = QStringLiteral("Error en la conexión con la base de datos , verifique la contraseña");

QStringList entries(const frmMain &w)
{
    QStringList names;
    for (int i = 0; i < w.IdNombre->ListCount(); ++i)
        names << w.IdNombre->List(i);
    return names;
}
} // namespace

void TestFrmMain::designGeometry_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("twips");
    // Left, top, width, height in twips, as designed.
    QTest::newRow("lblTitulo") << "lblTitulo" << QRect(0, 240, 14415, 2175);
    QTest::newRow("lblNombre") << "lblNombre" << QRect(120, 3120, 975, 255);
    QTest::newRow("IdNombre") << "IdNombre" << QRect(1200, 3120, 13095, 360);
    QTest::newRow("lblFamilia") << "lblFamilia" << QRect(120, 3645, 975, 255);
    QTest::newRow("Familia") << "Familia" << QRect(1200, 3600, 3375, 360);
    QTest::newRow("lblEstatus") << "lblEstatus" << QRect(120, 4125, 975, 255);
    QTest::newRow("Estatus") << "Estatus" << QRect(1200, 4080, 3375, 360);
    QTest::newRow("Etiqueta19") << "Etiqueta19" << QRect(1200, 4680, 2415, 255);
    QTest::newRow("lstSinonimosValidos") << "lstSinonimosValidos" << QRect(1200, 4920, 13095, 1020);
    QTest::newRow("lblCreditos") << "lblCreditos" << QRect(0, 6240, 14415, 1095);
}

// Before the window is first shown and resized, every control stands where
// it was designed, at 15 twips to a pixel.
void TestFrmMain::designGeometry()
{
    QFETCH(QString, control);
    QFETCH(QRect, twips);
    frmMain w;
    auto *c = w.findChild<QWidget *>(control);
    QVERIFY(c);
    QCOMPARE(c->geometry(),
        QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
    QCOMPARE(w.size(), QSize(14445 / 15, 7380 / 15));
    QCOMPARE(w.minimumSize(), QSize(14445 / 15, 7380 / 15));
}

void TestFrmMain::designFontsAndCaptions()
{
    frmMain w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Orvendal"));
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(w.windowIcon().availableSizes().contains(QSize(16, 16)));
    QVERIFY(w.windowIcon().availableSizes().contains(QSize(32, 32)));
    const QList<QPair<QWidget *, bool>> bold = {
        {w.lblTitulo, true},
        {w.lblNombre, true},
        {w.IdNombre, false},
        {w.lblFamilia, true},
        {w.Familia, false},
        {w.lblEstatus, true},
        {w.Estatus, false},
        {w.Etiqueta19, true},
        {w.lstSinonimosValidos, false},
    };
    for (const auto &[widget, isBold] : bold) {
        QCOMPARE(widget->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(widget->font().pointSizeF(), 9.75);
        QCOMPARE(widget->font().bold(), isBold);
    }
    QCOMPARE(w.lblCreditos->font().pointSizeF(), 8.25);
    QVERIFY(w.lblCreditos->font().bold());
    for (QLabel *blue : {w.lblTitulo, w.lblCreditos}) {
        QCOMPARE(blue->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(blue->alignment() & Qt::AlignHCenter);
    }
    QCOMPARE(w.lblNombre->text(), QStringLiteral("Nombre"));
    QCOMPARE(w.lblFamilia->text(), QStringLiteral("Familia"));
    QCOMPARE(w.lblEstatus->text(), QStringLiteral("Estatus"));
    QCOMPARE(w.Etiqueta19->text(), QStringLiteral("xxxx"));
    QVERIFY(w.Etiqueta19->isHidden());
    QVERIFY(w.IdNombre->isEditable());
    QVERIFY(!w.IdNombre->completer());
    QCOMPARE(w.IdNombre->insertPolicy(), QComboBox::NoInsert);
    QVERIFY(!w.lstSinonimosValidos->isSortingEnabled());
    // Tab order: the name box, the two text boxes, the list.
    const QList<QWidget *> tabbed = {w.IdNombre, w.Familia, w.Estatus, w.lstSinonimosValidos};
    QStringList order;
    QWidget *next = w.IdNombre;
    for (int i = 0; i < 50; ++i, next = next->nextInFocusChain()) {
        if (tabbed.contains(next) && !order.contains(next->objectName()))
            order << next->objectName();
    }
    QCOMPARE(order, (QStringList{"IdNombre", "Familia", "Estatus", "lstSinonimosValidos"}));
}

// The title has nine lines and the credits four, separated by a lone
// carriage return; the empty lines stay.
void TestFrmMain::loadCaptions()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    frmMain w;
    w.Form_Load();
    QVERIFY(folder.messages.isEmpty());
    const QStringList title = w.lblTitulo->text().split(QLatin1Char('\n'));
    QCOMPARE(title.size(), 9);
    QCOMPARE(title[0], QStringLiteral("Orvendal"));
    QVERIFY(title[1].isEmpty());
    QVERIFY(title[6].isEmpty());
    for (int line : {2, 3, 4, 5, 7, 8})
        QVERIFY2(!title[line].isEmpty(), qPrintable(QString::number(line)));
    const QStringList credits = w.lblCreditos->text().split(QLatin1Char('\n'));
    QCOMPARE(credits.size(), 4);
    QCOMPARE(credits[0], QStringLiteral("Diseño"));
}

void TestFrmMain::namesInEngineOrder_data()
{
    QTest::addColumn<QString>("name");
    for (const char *f :
        {"sample", "collation", "collation-chars", "odd-text-status", "odd-double-status"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

// The name box lists the names as the names query returns them, each with
// its ID, as reading the query row by row gives them; rows without a name
// or a usable ID are left out.
void TestFrmMain::namesInEngineOrder()
{
    QFETCH(QString, name);
    ProgramFolder folder;
    QVERIFY(folder.install(name + QStringLiteral(".mdb")));
    frmMain w;
    w.Form_Load();
    QVERIFY(!folder.endStatus);
    QStringList expected = testsupport::lines(testsupport::fixture(name + ".order.txt"));
    expected.removeAll(QString());
    QCOMPARE(entries(w), expected);

    QStringList rows;
    orv::Recordset rs;
    rs.Open(Consultas::Nombres(), *ModKetra::cnnBaseDatos);
    for (; !rs.Eof(); rs.MoveNext()) {
        bool ok = false;
        const std::int32_t id = Consultas::LeerId(rs.Fields(0), &ok);
        const orv::Value text = rs.Fields(1);
        if (ok && !text.isNull())
            rows << QString::number(id) + QLatin1Char(' ') + Consultas::LeerTexto(text);
    }
    QStringList shown;
    for (int i = 0; i < w.IdNombre->ListCount(); ++i)
        shown << QString::number(w.IdNombre->ItemData(i)) + QLatin1Char(' ') + w.IdNombre->List(i);
    QCOMPARE(shown, rows);
}

// More names than a 16-bit counter holds are all listed, in order, each with
// its own ID.
void TestFrmMain::fortyThousandNames()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("names-40k.mdb")));
    frmMain w;
    w.Form_Load();
    QVERIFY(!folder.endStatus);
    QCOMPARE(w.IdNombre->ListCount(), 40000);
    QCOMPARE(entries(w), testsupport::lines(testsupport::fixture("names-40k.order.txt")));
    QCOMPARE(w.IdNombre->model()->rowCount(), 40000);
    QSet<int> ids;
    for (int i = 0; i < 40000; ++i)
        ids.insert(w.IdNombre->ItemData(i));
    QCOMPARE(ids.size(), 40000);
}

// The names are shown from the database's own storage: replacing the shared
// connection (as Verificar_Conexion does when it finds it closed) leaves the
// entries, their IDs and the lookups as they were.
void TestFrmMain::namesOutliveTheirConnection()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    frmMain w;
    w.Form_Load();
    QVERIFY(!folder.endStatus);
    const QStringList before = entries(w);
    const int row = static_cast<int>(before.size()) / 2;
    const std::int32_t id = w.IdNombre->ItemData(row);
    ModKetra::cnnBaseDatos->Close();
    QVERIFY(ModKetra::Verificar_Conexion());
    ModKetra::cnnBaseDatos.reset(nullptr);
    QVERIFY(ModKetra::Verificar_Conexion());
    QCOMPARE(entries(w), before);
    QCOMPARE(w.IdNombre->ItemData(row), id);
    w.IdNombre->setCurrentIndex(row);
    w.IdNombre_Click();
    QVERIFY(!w.Estatus->text().isEmpty());
    QCOMPARE(folder.messages, QStringList());
}

// The completion index is built beside the window once it has painted; a
// keystroke that comes while it is built waits for it and completes as the
// plain scan does.
void TestFrmMain::firstKeystrokeWhileTheIndexIsBuilt()
{
    const QStringList names = testsupport::lines(testsupport::fixture("names-40k.order.txt"));
    const QStringList typed{QStringLiteral("quev"), QStringLiteral("M"), QStringLiteral("zy"),
        QStringLiteral("ABCEINA D")};
    for (const QString &t : typed) {
        ProgramFolder folder;
        QVERIFY(folder.install(QStringLiteral("names-40k.mdb")));
        frmMain w;
        w.Form_Load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents(); // the build starts
        w.IdNombre->setText(t);
        int first = -1;
        for (int i = 0; i < names.size() && first < 0; ++i)
            if (names[i].startsWith(t, Qt::CaseInsensitive))
                first = i;
        QCOMPARE(w.IdNombre->Text(), first < 0 ? t : names[first]);
        QCOMPARE(w.IdNombre->SelStart(), t.size());
    }
}

void TestFrmMain::startupFailures_data()
{
    QTest::addColumn<QByteArray>("bytes"); // the database's content; "-" for none
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<bool>("passwordMessage");
    QFile sample(testsupport::fixture("sample.mdb"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QByteArray all = sample.readAll();
    QTest::newRow("missing") << QByteArray("-") << QString() << false;
    QTest::newRow("zero length") << QByteArray() << QString() << false;
    QTest::newRow("truncated") << all.left(3000) << QString() << false;
    QTest::newRow("text file") << QByteArray("Abies alba Mill.\tPinaceae\n") << QString() << false;
    QTest::newRow("wrong password") << QByteArray() << "sample-password.mdb" << true;
}

// A database that cannot be opened shows its message (titled with the
// program's name) and ends the program before the window is shown.
void TestFrmMain::startupFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fixtureName);
    QFETCH(bool, passwordMessage);
    ProgramFolder folder;
    if (!fixtureName.isEmpty())
        QVERIFY(folder.install(fixtureName));
    else if (bytes != "-")
        QVERIFY(folder.installBytes(bytes));
    frmMain w;
    w.Form_Load();
    QCOMPARE(folder.endStatus, std::optional<int>(1));
    QCOMPARE(folder.messages.size(), 1);
    QCOMPARE(folder.titles, QStringList{QStringLiteral("Orvendal")});
    QCOMPARE(folder.messages[0],
        passwordMessage ? kPasswordMessage : kMissingMessage.arg(folder.path()));
    QVERIFY(!w.isVisible());
    QCOMPARE(w.IdNombre->ListCount(), 0);
}

// A database whose names cannot be read (here it has no Taxa table) says so
// and ends the program before the window is shown.
void TestFrmMain::namesCannotBeRead()
{
    ProgramFolder folder;
    QVERIFY(folder.installBytes(
        testsupport::withoutTable(QStringLiteral("sample.mdb"), QStringLiteral("Taxa"))));
    frmMain w;
    w.Form_Load();
    QCOMPARE(folder.endStatus, std::optional<int>(1));
    QCOMPARE(folder.messages,
        QStringList{QStringLiteral("No se pudo leer la lista de nombres de la base de datos.")});
    QCOMPARE(folder.titles, QStringList{QStringLiteral("Orvendal")});
    QVERIFY(!w.isVisible());
}

void TestFrmMain::emptyDatabaseShowsEmptyWindow()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("empty.mdb")));
    frmMain w;
    w.Form_Load();
    QVERIFY(!folder.endStatus);
    QVERIFY(folder.messages.isEmpty());
    QCOMPARE(w.IdNombre->ListCount(), 0);
}

// After load: empty text, nothing selected, empty fields, hidden label, the
// focus in the name box.
void TestFrmMain::stateAfterLoad()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    frmMain w;
    w.Form_Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.IdNombre->Text(), QString());
    QCOMPARE(w.IdNombre->ListIndex(), -1);
    QCOMPARE(w.Familia->text(), QString());
    QCOMPARE(w.Estatus->text(), QString());
    QCOMPARE(w.lstSinonimosValidos->count(), 0);
    QVERIFY(w.Etiqueta19->isHidden());
    QTRY_VERIFY(w.IdNombre->hasFocus() || w.IdNombre->lineEdit()->hasFocus());
}

// Opening and reading the database leaves it as it was, and nothing new
// appears beside it.
void TestFrmMain::nothingWritten()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    const QByteArray before = testsupport::sha256(folder.database());
    const QDateTime mtime = QFileInfo(folder.database()).lastModified();
    {
        frmMain w;
        w.Form_Load();
        w.IdNombre->setCurrentIndex(3);
        w.IdNombre_Click();
    }
    QCOMPARE(testsupport::sha256(folder.database()), before);
    QCOMPARE(QFileInfo(folder.database()).lastModified(), mtime);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList{QStringLiteral("Tavrolin.mdb")});
}

QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
