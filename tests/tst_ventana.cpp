// The window as a desktop program shows it: what the name box tells of the
// list loaded, the smallest size on a screen that has less room than the
// design, and the name box as assistive technology sees it.

#include "TestSupport.h"
#include "UbicacionBase.h"
#include "VentanaAccesible.h"
#include "forms/Forms.h"
#include "frmMain.h"

#include <QAccessible>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QtTest>

using testsupport::ProgramFolder;

class TestVentana : public QObject {
    Q_OBJECT

private slots:
    void resumen_data();
    void resumen();
    void nameBoxTellsWhichList_data();
    void nameBoxTellsWhichList();
    void listNamedInTheSettings();
    void minimumFitsTheScreen();
    void accessibleListIsBounded();
    void qtTextsInSpanish();
    void textBoxesKeepTheirWidth();
    void anuncio_data();
    void anuncio();
};

void TestVentana::resumen_data()
{
    QTest::addColumn<qint64>("nombres");
    QTest::addColumn<QString>("texto");
    QTest::newRow("none") << qint64(0) << QStringLiteral("0 nombres — /l/T.mdb");
    QTest::newRow("one") << qint64(1) << QStringLiteral("1 nombre — /l/T.mdb");
    QTest::newRow("four digits stay together")
        << qint64(9999) << QStringLiteral("9999 nombres — /l/T.mdb");
    QTest::newRow("five digits") << qint64(40000) << QStringLiteral("40 000 nombres — /l/T.mdb");
    QTest::newRow("seven digits") << qint64(1234567)
                                  << QStringLiteral("1 234 567 nombres — /l/T.mdb");
}

void TestVentana::resumen()
{
    QFETCH(qint64, nombres);
    QFETCH(QString, texto);
    QCOMPARE(UbicacionBase::resumen(nombres, QStringLiteral("/l/T.mdb")), texto);
}

void TestVentana::nameBoxTellsWhichList_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("cuantos");
    QTest::newRow("sample") << QStringLiteral("sample.mdb") << QStringLiteral("61 nombres");
    QTest::newRow("40k") << QStringLiteral("names-40k.mdb") << QStringLiteral("40 000 nombres");
}

// The tooltip and the accessible description name the list and its size;
// the title and the layout stay as they were.
void TestVentana::nameBoxTellsWhichList()
{
    QFETCH(QString, fixture);
    QFETCH(QString, cuantos);
    ProgramFolder folder;
    QVERIFY(folder.install(fixture));
    frmMain w;
    const QRect antes = w.IdNombre->geometry();
    w.Form_Load();
    QVERIFY(!folder.endStatus);
    const QString esperado = cuantos + QStringLiteral(" — ") + folder.database();
    QCOMPARE(w.IdNombre->toolTip(), esperado);
    QCOMPARE(w.IdNombre->accessibleDescription(), esperado);
    QCOMPARE(w.windowTitle(), QStringLiteral("Orvendal"));
    QCOMPARE(w.IdNombre->geometry(), antes);
    QCOMPARE(w.IdNombre->accessibleName(), QStringLiteral("Nombre"));
}

// BaseDatos/Ruta names the list; when it is missing, the message names
// that file's folder and the program ends.
void TestVentana::listNamedInTheSettings()
{
    QTemporaryDir ajustes;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, ajustes.path());
    const QString lista = ajustes.filePath(QStringLiteral("Listas/Flora.mdb"));
    {
        QSettings s(QStringLiteral("Orvendal"), QStringLiteral("Orvendal"));
        s.setValue(QStringLiteral("BaseDatos/Ruta"), lista);
    }
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("sample.mdb")));
    {
        frmMain w;
        w.Form_Load();
        QCOMPARE(folder.endStatus, std::optional<int>(1));
        QCOMPARE(folder.messages,
            QStringList{QStringLiteral("Error en la conexión con la base de datos, asegurese de "
                                       "que la base de datos está en la ruta ")
                + ajustes.filePath(QStringLiteral("Listas"))
                + QStringLiteral(" o no está en uso por otro usuario.")});
    }
    QVERIFY(QDir().mkpath(QFileInfo(lista).path()));
    QVERIFY(QFile::copy(testsupport::fixture(QStringLiteral("names-40k.mdb")), lista));
    folder.messages.clear();
    folder.endStatus.reset();
    frmMain w;
    w.Form_Load();
    QVERIFY(!folder.endStatus);
    QCOMPARE(w.IdNombre->ListCount(), 40000);
    QCOMPARE(w.IdNombre->toolTip(), QStringLiteral("40 000 nombres — ") + lista);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
        QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")));
}

// The design size, or what the screen has room for when that is less (run
// again by CTest on a 1600x1000 screen at scale factor 2: 800x500).
void TestVentana::minimumFitsTheScreen()
{
    frmMain f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QSize diseno(963, 492);
    const QSize marco = f.frameGeometry().size() - f.geometry().size();
    const QSize cabe = f.screen()->availableGeometry().size() - marco;
    const QSize esperado = diseno.boundedTo(cabe);
    QCOMPARE(f.minimumSize(), esperado);
    f.resize(300, 200);
    QTRY_COMPARE(f.size(), esperado);
    QVERIFY(f.screen()->availableGeometry().contains(f.frameGeometry()) || cabe == diseno);
    // Larger than the minimum stays.
    if (cabe.width() > esperado.width() + 10) {
        f.resize(esperado.width() + 10, esperado.height());
        QTRY_COMPARE(f.width(), esperado.width() + 10);
    }
}

// A client that walks the name box's list meets at most a window of rows,
// and the entry of any row the view names; the combo box keeps its role,
// name and current text.
void TestVentana::accessibleListIsBounded()
{
    ProgramFolder folder;
    QVERIFY(folder.install(QStringLiteral("names-40k.mdb")));
    frmMain w;
    w.Form_Load();
    QAccessibleInterface *combo = QAccessible::queryAccessibleInterface(w.IdNombre);
    QVERIFY(combo);
    QCOMPARE(combo->role(), QAccessible::ComboBox);
    QCOMPARE(combo->text(QAccessible::Name), QStringLiteral("Nombre"));
    w.IdNombre->setCurrentIndex(5);
    QCOMPARE(combo->text(QAccessible::Value), w.IdNombre->List(5));

    QAccessibleInterface *list = nullptr;
    for (int i = 0; i < combo->childCount() && !list; ++i) {
        if (combo->child(i) && combo->child(i)->role() == QAccessible::List)
            list = combo->child(i);
    }
    QVERIFY(list);
    QCOMPARE(list->parent(), combo);
    QCOMPARE(list->childCount(), 256);
    for (int row : {0, 255, 256, 39999}) {
        QAccessibleInterface *entry = list->child(row);
        QVERIFY(entry);
        QCOMPARE(entry->role(), QAccessible::ListItem);
        QCOMPARE(entry->text(QAccessible::Name), w.IdNombre->List(row));
        QCOMPARE(list->indexOfChild(entry), row);
        QCOMPARE(entry->parent(), list);
    }
    QVERIFY(!list->child(40000));
    QCOMPARE(list->child(7), list->child(7)); // made once
}

// Whatever the system's locale, Qt's own texts are Spanish.
void TestVentana::qtTextsInSpanish()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(orv::forms::useSpanish());
    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction *a : menu->actions())
        texts << a->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    for (const char *want :
        {"Deshacer", "Rehacer", "Cortar", "Copiar", "Pegar", "Borrar", "Seleccionar todo"})
        QVERIFY2(texts.contains(QString::fromUtf8(want)), qPrintable(texts.join(u'|')));
    QMessageBox box(
        QMessageBox::Information, QStringLiteral("Orvendal"), QStringLiteral("x"), QMessageBox::Ok);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("Aceptar"));
    QCOMPARE(QLocale().language(), QLocale::Spanish);
}

// However little room the screen leaves (run at twice the scale on a
// 1600x1000 screen too), Familia and Estatus stay as wide as at the design
// size, inside the window; the name box gives way.
void TestVentana::textBoxesKeepTheirWidth()
{
    frmMain f;
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const int ancho = orv::forms::twipsToPixels(frmMain::kAnchoDiseno - 11190);
    for (QLineEdit *caja : {f.Familia, f.Estatus}) {
        QTRY_VERIFY2(caja->width() >= ancho, qPrintable(caja->objectName()));
        QVERIFY(caja->geometry().right() < f.width());
    }
    QCOMPARE(f.IdNombre->width(),
        orv::forms::twipsToPixels(orv::forms::pixelsToTwips(f.width()) - 1470));
}

void TestVentana::anuncio_data()
{
    QTest::addColumn<QString>("estatus");
    QTest::addColumn<QString>("familia");
    QTest::addColumn<QStringList>("relacionados");
    QTest::addColumn<QString>("texto");
    QTest::newRow("correct, two") << "Nombre correcto"
                                  << "Pinaceae" << QStringList{"a", "b"}
                                  << "Nombre correcto, Pinaceae, 2 sinónimos";
    QTest::newRow("correct, one") << "Nombre correcto"
                                  << "Pinaceae" << QStringList{"a"}
                                  << "Nombre correcto, Pinaceae, 1 sinónimo";
    QTest::newRow("correct, none")
        << "Nombre correcto"
        << "Pinaceae" << QStringList{} << "Nombre correcto, Pinaceae, sin sinónimos";
    QTest::newRow("synonym of two")
        << "Sinónimo"
        << "Rosaceae" << QStringList{"Rubus plicatus Weihe & Nees", "Rubus ulmifolius Schott"}
        << "Sinónimo, Rosaceae, 2 nombres correctos: Rubus plicatus Weihe & Nees, Rubus "
           "ulmifolius Schott";
    QTest::newRow("synonym of none") << "Sinónimo"
                                     << "Rosaceae" << QStringList{} << "Sinónimo, Rosaceae";
    QTest::newRow("no family") << "Sinónimo"
                               << "" << QStringList{"a"} << "Sinónimo, nombre correcto: a";
    QTest::newRow("no status") << ""
                               << "Fagaceae" << QStringList{} << "Sin estatus, Fagaceae";
}

// The words a screen reader is given after a lookup.
void TestVentana::anuncio()
{
    QFETCH(QString, estatus);
    QFETCH(QString, familia);
    QFETCH(QStringList, relacionados);
    QFETCH(QString, texto);
    QListWidget lista;
    lista.addItems(relacionados);
    QCOMPARE(VentanaAccesible::anuncio(estatus, familia, lista), texto);
}

QTEST_MAIN(TestVentana)
#include "tst_ventana.moc"
