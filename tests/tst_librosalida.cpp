// The .xlsx the checker writes, read back by openpyxl: every cell text
// (formula-like and control characters included, long texts cut to what a
// cell holds), the tipo column coloured by its value, the header frozen
// and filtered, the columns as wide as their texts.

#include "LibroEntrada.h"
#include "LibroSalida.h"
#include "WorkbookMaker.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

class TestLibroSalida : public QObject {
    Q_OBJECT

private slots:
    void leidoDeVuelta();
    void leidoPorElLector();
    void rutaImposible();

private:
    QTemporaryDir dir_;
};

void TestLibroSalida::leidoDeVuelta()
{
    const QString ruta = dir_.filePath(QStringLiteral("r.xlsx"));
    const std::string larga(40000, 'a');
    {
        verificar::LibroSalida libro(ruta.toStdString(), 1);
        libro.fila({"Nombre científico", "tipo", "nota"});
        libro.fila({"Quercus ilex", "exacto", "=HYPERLINK(\"http://x\")"});
        libro.fila({"Pinus", "aproximado",
            "a\x01"
            "b"});
        libro.fila({"X", "ninguno", larga});
        libro.fila({"", "sin_autor"});
        libro.cerrar();
    }
    const QJsonObject r = testsupport::readBackXlsx(ruta).object();
    QCOMPARE(r[u"sheets"].toArray(), QJsonArray{QStringLiteral("Resultados")});
    const QJsonArray filas = r[u"rows"].toArray();
    QCOMPARE(filas.size(), 5);
    QCOMPARE(filas[0].toArray(),
        (QJsonArray{
            QStringLiteral("Nombre científico"), QStringLiteral("tipo"), QStringLiteral("nota")}));
    // Text, never a formula.
    QCOMPARE(filas[1].toArray()[2].toString(), QStringLiteral("=HYPERLINK(\"http://x\")"));
    QCOMPARE(r[u"types"].toArray(), QJsonArray{QStringLiteral("s")});
    QCOMPARE(filas[2].toArray()[2].toString(), QStringLiteral("a\uFFFDb"));
    QCOMPARE(filas[3].toArray()[2].toString().size(), 32767);
    QVERIFY(filas[4].toArray()[0].isNull());

    const QJsonArray fondos = r[u"fills"].toArray();
    QCOMPARE(fondos[1].toArray()[1].toString(), QStringLiteral("FFC6EFCE"));
    QCOMPARE(fondos[2].toArray()[1].toString(), QStringLiteral("FFFFEB9C"));
    QCOMPARE(fondos[3].toArray()[1].toString(), QStringLiteral("FFFFC7CE"));
    QCOMPARE(fondos[4].toArray()[1].toString(), QStringLiteral("FFC6EFCE"));
    QVERIFY(fondos[1].toArray()[0].isNull());

    QCOMPARE(r[u"frozen"].toString(), QStringLiteral("A2"));
    QCOMPARE(r[u"filter"].toString(), QStringLiteral("A1:C5"));
    const QJsonObject anchos = r[u"widths"].toObject();
    QVERIFY(anchos[u"A"].toDouble() >= 17);
    QVERIFY(anchos[u"C"].toDouble() >= 60 && anchos[u"C"].toDouble() < 70);
}

void TestLibroSalida::leidoPorElLector()
{
    // libzip's strictest check finds libxlsxwriter's archives inconsistent
    // (its local headers leave sizes to the data descriptors): the reader
    // must open them all the same.
    const QString ruta = dir_.filePath(QStringLiteral("vuelta.xlsx"));
    verificar::LibroSalida libro(ruta.toStdString(), std::nullopt);
    libro.fila({"Nº", "Nombre científico"});
    libro.fila({"1", "Abies alba"});
    libro.cerrar();
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const verificar::TablaLibro t = verificar::leerLibro(f.readAll().toStdString());
    QCOMPARE(t.encabezado, (std::vector<std::string>{"Nº", "Nombre científico"}));
    QCOMPARE(t.filas, (verificar::FilasHoja{{"1", "Abies alba"}}));
}

void TestLibroSalida::rutaImposible()
{
    const std::string ruta = dir_.filePath(QStringLiteral("no/existe/r.xlsx")).toStdString();
    try {
        verificar::LibroSalida libro(ruta, 0);
        libro.fila({"a"});
        libro.cerrar();
        QFAIL("written");
    } catch (const verificar::ErrorLibro &e) {
        QVERIFY2(std::string(e.what()).find(ruta) != std::string::npos, e.what());
    }
}

QTEST_GUILESS_MAIN(TestLibroSalida)
#include "tst_librosalida.moc"
