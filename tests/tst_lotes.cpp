// The batch window offscreen: a workbook opened by path is checked on the
// worker thread with the same answers as orvendal-verificar gives for the
// same names; the filter by tipo and its counts; another column chosen;
// Cancelar stops the rows at once; the export to .xlsx (read back by
// openpyxl) and to CSV with the input's delimiter.

#include "ExportarLote.h"
#include "TestData.h"
#include "VentanaLotes.h"
#include "Verificador.h"
#include "WorkbookMaker.h"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

using testsupport::fixture;

namespace {

// Drives a real batch window through its public calls, child widgets and sent events, then checks
// its model, its filtered table and the files exported from its results. The names below become a
// workbook, are checked by the window and are also fed to the command-line checker, whose output
// is the expected answer. Work started by opening a file ends later, so a test waits for the
// window to stop being busy before it looks at the rows. The order of the names matters: the tests
// expect exacto at index 0, aproximado at 1 and ninguno at 3.
const QStringList kNombres = {QStringLiteral("Quercus robur L."), QStringLiteral("Quercus robus"),
    QStringLiteral("Abies alba"), QStringLiteral("nada"), QStringLiteral("Quercus x hispanica"),
    QStringLiteral("Quercus sp."), QStringLiteral("  quercus   ROBUR  ")};

// Both the windows and the command-line run take this same base, so a difference between their
// answers cannot come from different data.
UbicacionBase::Base muestra()
{
    return {fixture(QStringLiteral("sample.mdb")), QString(), QStringLiteral(ORV_TEST_DATA),
        fixture(QStringLiteral("sample.mdb"))};
}

QByteArray descripcion()
{
    // The title and the blank row come before the header, so the reader has to search for it. Name
    // i becomes the row i + 1, name, "o" + i: the first is 1, "Quercus robur L.", "o0".
    QJsonArray filas{QJsonArray{QStringLiteral("Inventario de campo")}, QJsonArray{},
        QJsonArray{QStringLiteral("Nº"), QStringLiteral("Especie"), QStringLiteral("Otra")}};
    for (qsizetype i = 0; i < kNombres.size(); ++i)
        filas.append(
            QJsonArray{static_cast<int>(i + 1), kNombres[i], QStringLiteral("o%1").arg(i)});
    const QJsonObject hoja{
        {QStringLiteral("name"), QStringLiteral("Lista")}, {QStringLiteral("rows"), filas}};
    const QJsonObject notas{{QStringLiteral("name"), QStringLiteral("Notas")},
        {QStringLiteral("rows"), QJsonArray{QJsonArray{QStringLiteral("sin nombres")}}}};
    // Notas goes first, so the list is found only if the search passes on to the second sheet.
    return QJsonDocument(QJsonObject{{QStringLiteral("sheets"), QJsonArray{notas, hoja}}}).toJson();
}

// The result columns orvendal-verificar writes for `nombres`, one per line.
QList<QStringList> delVerificador(const QStringList &nombres)
{
    // One name per line, with its outer spaces and odd case kept, just as the workbook cell holds
    // it.
    std::istringstream in(nombres.join(u'\n').toStdString() + "\n");
    std::ostringstream out, err;
    verificar::Entorno e{in, out, err, muestra(), false};
    const std::vector<std::string> args{
        "--base", fixture(QStringLiteral("sample.mdb")).toStdString()};
    if (verificar::ejecutar(args, e) != verificar::kBien)
        qFatal("orvendal-verificar: %s", err.str().c_str());
    QList<QStringList> r;
    const QStringList lineas = QString::fromStdString(out.str()).split(u'\n', Qt::SkipEmptyParts);
    // Starts at 1 to pass over the header line. The split at tabs keeps empty fields, so each
    // value stays in its column when compared with the model's.
    for (qsizetype i = 1; i < lineas.size(); ++i) {
        QStringList c = lineas[i].split(u'\t');
        c.removeFirst(); // the name
        r.append(c);
    }
    return r;
}

// Returns false if the window is still busy after 20 seconds. qWaitFor goes on processing events
// meanwhile, so whatever is posted to the window's thread can arrive; a plain sleep would hold it
// back.
bool esperar(lotes::VentanaLotes &v)
{
    return QTest::qWaitFor([&] { return !v.ocupada(); }, 20000);
}

} // namespace

class TestLotes : public QObject {
    Q_OBJECT

private slots:
    void comoElVerificador();
    void filtroYOtraColumna();
    void cancelar();
    void arrastrar();
    void exportar();

private:
    QString libro();
    QTemporaryDir dir_;
};

// The workbook is made by the first test that asks for it and then reused from the shared
// temporary directory, so each test also runs alone or in another order.
QString TestLotes::libro()
{
    QString ruta = dir_.filePath(QStringLiteral("lista.xlsx"));
    if (!QFile::exists(ruta))
        testsupport::makeWorkbook(QStringLiteral("xlsx"), ruta, descripcion());
    return ruta;
}

void TestLotes::comoElVerificador()
{
    lotes::VentanaLotes v(muestra());
    v.abrir(libro());
    // The window must be busy as soon as abrir returns; otherwise the wait below would end at
    // once, before any row was checked.
    QVERIFY(v.ocupada());
    QVERIFY(esperar(v));
    const lotes::ModeloResultados &m = v.modelo();
    QCOMPARE(m.rowCount(), kNombres.size());
    const QList<QStringList> esperado = delVerificador(kNombres);
    QCOMPARE(esperado.size(), kNombres.size());
    for (int i = 0; i < m.rowCount(); ++i) {
        QCOMPARE(m.index(i, lotes::ModeloResultados::kNombre).data().toString(), kNombres[i]);
        QCOMPARE(m.resultado(i), esperado[i]);
    }
    QCOMPARE(
        m.index(0, lotes::ModeloResultados::kTipo).data().toString(), QStringLiteral("exacto"));
    QCOMPARE(
        m.index(1, lotes::ModeloResultados::kTipo).data().toString(), QStringLiteral("aproximado"));
    QCOMPARE(
        m.index(3, lotes::ModeloResultados::kTipo).data().toString(), QStringLiteral("ninguno"));
    // The sheet and the column found are shown.
    for (QComboBox *c : v.findChildren<QComboBox *>()) {
        if (c->accessibleName() == u"Hoja")
            QCOMPARE(c->currentText(), QStringLiteral("Lista"));
        // The number shown counts from 1, while the box's own index counts from 0: "columna 2" is
        // index 1.
        if (c->accessibleName() == u"Columna de los nombres")
            QCOMPARE(c->currentText(), QStringLiteral("Especie (columna 2)"));
    }
}

void TestLotes::filtroYOtraColumna()
{
    lotes::VentanaLotes v(muestra());
    v.abrir(libro());
    QVERIFY(esperar(v));
    QComboBox *tipo = nullptr, *columna = nullptr;
    for (QComboBox *c : v.findChildren<QComboBox *>()) {
        if (c->accessibleName() == u"Filtrar por tipo")
            tipo = c;
        if (c->accessibleName() == u"Columna de los nombres")
            columna = c;
    }
    QVERIFY(tipo && columna);
    auto *tabla = v.findChild<QTableView *>();
    const qint64 exactos = v.modelo().conteos().value(QStringLiteral("exacto"));
    QVERIFY(exactos >= 2);
    // The item is looked up by its data because its text also carries the count, as in "exacto
    // (3)" for three rows.
    tipo->setCurrentIndex(tipo->findData(QStringLiteral("exacto")));
    // The table's model holds just the rows that pass the filter; v.modelo() still holds them all.
    QCOMPARE(tabla->model()->rowCount(), static_cast<int>(exactos));
    QCOMPARE(tipo->currentText(), QStringLiteral("exacto (%1)").arg(exactos));
    for (int i = 0; i < tabla->model()->rowCount(); ++i)
        QCOMPARE(tabla->model()->index(i, lotes::ModeloResultados::kTipo).data().toString(),
            QStringLiteral("exacto"));
    tipo->setCurrentIndex(0);
    QCOMPARE(tabla->model()->rowCount(), kNombres.size());

    // The third column holds no names: every row is ninguno.
    columna->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it to stand for one.
    emit columna->activated(2);
    QVERIFY(esperar(v));
    QCOMPARE(v.modelo().rowCount(), kNombres.size());
    QCOMPARE(v.modelo().conteos().value(QStringLiteral("ninguno")), kNombres.size());
    QCOMPARE(v.modelo().index(0, lotes::ModeloResultados::kNombre).data().toString(),
        QStringLiteral("o0"));
}

void TestLotes::cancelar()
{
    lotes::VentanaLotes v(muestra());
    QSignalSpy terminada(&v, &lotes::VentanaLotes::corridaTerminada);
    v.abrir(libro());
    QVERIFY(v.ocupada());
    QPushButton *boton = nullptr;
    for (QPushButton *b : v.findChildren<QPushButton *>())
        if (b->text() == u"&Cancelar")
            boton = b;
    QVERIFY(boton && boton->isEnabled());
    // No events are processed between abrir and this click, so the run is still going. The click
    // acts synchronously: the window must be idle and the end signalled once by the time it
    // returns.
    boton->click();
    QVERIFY(!v.ocupada());
    QCOMPARE(terminada.size(), 1);
    const int filas = v.modelo().rowCount();
    // The event loop runs for half a second so that rows or a second end signal still on their way
    // would show up below.
    QTest::qWait(500);
    QCOMPARE(v.modelo().rowCount(), filas);
    QCOMPARE(terminada.size(), 1);
}

void TestLotes::arrastrar()
{
    // A file dropped on the window is opened and checked; a drag of
    // anything but a local file is not taken.
    lotes::VentanaLotes v(muestra());
    QMimeData texto;
    texto.setText(QStringLiteral("Quercus robur"));
    QDragEnterEvent rechazada(
        QPoint(10, 10), Qt::CopyAction, &texto, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event before returning, so its acceptance can be read on the next
    // line. The events only point to their QMimeData, which must outlive them.
    QApplication::sendEvent(&v, &rechazada);
    QVERIFY(!rechazada.isAccepted());

    QMimeData fichero;
    fichero.setUrls({QUrl::fromLocalFile(libro())});
    QDragEnterEvent entra(QPoint(10, 10), Qt::CopyAction, &fichero, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &entra);
    QVERIFY(entra.isAccepted());
    QDropEvent suelta(QPointF(10, 10), Qt::CopyAction, &fichero, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &suelta);
    QVERIFY(v.ocupada());
    QVERIFY(esperar(v));
    QCOMPARE(v.modelo().rowCount(), kNombres.size());
}

void TestLotes::exportar()
{
    // A CSV input with ";": the CSV export keeps it.
    const QString csv = dir_.filePath(QStringLiteral("lista.csv"));
    {
        // The inner block closes the file, and so flushes it, before it is read below.
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The literal is split because a hex escape takes every hex digit that follows: without
        // the break, the "f" of "fico" would join \xAD. The first data row has three fields under
        // a header of two, and the second quotes a field that contains the delimiter.
        f.write("Nombre cient\xC3\xAD"
                "fico;nota\nQuercus robur L.;a;b\nnada;\"x;y\"\n");
    }
    const lotes::EntradaLote e = lotes::leerEntrada(csv);
    QCOMPARE(e.delimitador, ';');
    lotes::VentanaLotes v(muestra());
    v.abrir(csv);
    QVERIFY(esperar(v));
    QCOMPARE(v.modelo().rowCount(), 2);
    const QString salida = dir_.filePath(QStringLiteral("r.csv"));
    lotes::exportar(salida, e, v.modelo().resultados());
    QFile f(salida);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lineas = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lineas.size(), 3);
    // The longest row sets the width, so the untitled third column is given a name and tipo comes
    // after it.
    QVERIFY2(lineas[0].startsWith(QStringLiteral("Nombre científico;nota;columna 3;tipo;")),
        qPrintable(lineas[0]));
    QVERIFY2(lineas[1].startsWith(QStringLiteral("Quercus robur L.;a;b;exacto;")),
        qPrintable(lineas[1]));
    // The field with ";" is quoted again, and the short row gets an empty third field, which keeps
    // ninguno under tipo.
    QVERIFY2(lineas[2].startsWith(QStringLiteral("nada;\"x;y\";;ninguno;")), qPrintable(lineas[2]));

    // The workbook: the input's columns and the results, read back.
    lotes::VentanaLotes w(muestra());
    w.abrir(libro());
    QVERIFY(esperar(w));
    const QString xlsx = dir_.filePath(QStringLiteral("r.xlsx"));
    lotes::exportar(xlsx, lotes::leerEntrada(libro()), w.modelo().resultados());
    const QJsonObject r = testsupport::readBackXlsx(xlsx).object();
    const QJsonArray filas = r[u"rows"].toArray();
    // Seven names and the header make eight rows: the title and the blank row above the header are
    // not exported.
    QCOMPARE(filas.size(), kNombres.size() + 1);
    QCOMPARE(filas[0].toArray()[1].toString(), QStringLiteral("Especie"));
    QCOMPARE(filas[0].toArray()[3].toString(), QStringLiteral("tipo"));
    QCOMPARE(filas[1].toArray()[0].toString(), QStringLiteral("1"));
    QCOMPARE(filas[1].toArray()[1].toString(), kNombres[0]);
    QCOMPARE(filas[1].toArray()[3].toString(), QStringLiteral("exacto"));
    QCOMPARE(r[u"fills"].toArray()[1].toArray()[3].toString(), QStringLiteral("FFC6EFCE"));
}

// Widgets need a QApplication, which this macro creates and QTEST_GUILESS_MAIN does not.
QTEST_MAIN(TestLotes)
#include "tst_lotes.moc"
