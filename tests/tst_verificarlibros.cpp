// orvendal-verificar on workbooks: .xlsx (openpyxl) and .ods with a title
// row above the header and the names on the second sheet, recognised by
// their bytes whatever their name, every name given its entry without
// --columna or --hoja; --hoja; the results written as .xlsx (by -f xlsx or
// by the output's name) and read back by openpyxl; a workbook refused on a
// terminal, and a hostile one refused with its reason.

#include "TestData.h"
#include "Verificador.h"
#include "WorkbookMaker.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

using testsupport::fixture;

namespace {

// Calls verificar::ejecutar in the test's own process, with string streams for its input, output
// and errors, and checks what it answers for workbooks built from this JSON. libro() writes a file
// into the shared temporary folder, correr() takes its path or its bytes, and filas() splits the
// tab-separated answer; results written as a workbook are read back instead. The counts the tests
// expect follow from these rows: Lista gives a header and five names, hence six lines.
const QByteArray kLibro = R"({"sheets": [
  {"name": "Notas", "rows": [["Lista hecha en campo"], ["Revisar", "sí"]]},
  {"name": "Lista", "merges": ["A1:C1"], "rows": [
    ["Inventario del herbario 2024"], [],
    ["Nº", "Nombre científico", "Nota"],
    [1, "Quercus robur L.", "a"],
    [2, "Quercus robus", ""],
    [3, "Abies alba", "b"],
    [4, 12345, ""],
    [5, "nada", "c"]]}]})";

struct Corrida {
    int estado = -1;
    std::string salida, errores;
};

// args holds options and files only, with no program name in front. Each call builds its own
// streams, so nothing carries over between runs.
Corrida correr(
    const std::vector<std::string> &args, bool terminal = false, const std::string &entrada = {})
{
    std::istringstream in(entrada);
    std::ostringstream out, err;
    verificar::Entorno e{in, out, err,
        {fixture(QStringLiteral("sample.mdb")), QString(), QStringLiteral(ORV_TEST_DATA),
            fixture(QStringLiteral("sample.mdb"))}};
    // A string stream is no terminal, so the test has to state whether the output counts as one.
    e.salidaTerminal = terminal;
    Corrida c;
    c.estado = verificar::ejecutar(args, e);
    c.salida = out.str();
    c.errores = err.str();
    return c;
}

// The final newline leaves an empty last piece, dropped so that size() is the number of lines.
// Empty cells within a line are kept, which holds the columns in place: Quercus robus has no note,
// and its tipo is still at index 3.
QList<QStringList> filas(const std::string &tsv)
{
    QList<QStringList> out;
    for (const QString &l : QString::fromStdString(tsv).split(u'\n', Qt::SkipEmptyParts))
        out << l.split(u'\t');
    return out;
}

} // namespace

class TestVerificarLibros : public QObject {
    Q_OBJECT

private slots:
    void sinColumnaNiHoja_data();
    void sinColumnaNiHoja();
    void porLaEntradaEstandar();
    void hojaElegida();
    void salidaXlsx_data();
    void salidaXlsx();
    void rechazados();

private:
    QString libro(const QString &formato, const QString &nombre);
    QTemporaryDir dir_;
};

QString TestVerificarLibros::libro(const QString &formato, const QString &nombre)
{
    QString ruta = dir_.filePath(nombre);
    testsupport::makeWorkbook(formato, ruta, kLibro);
    return ruta;
}

void TestVerificarLibros::sinColumnaNiHoja_data()
{
    QTest::addColumn<QString>("formato");
    QTest::addColumn<QString>("nombre");
    QTest::newRow("xlsx") << "xlsx"
                          << "lista.xlsx";
    QTest::newRow("ods") << "ods"
                         << "lista.ods";
    QTest::newRow("xlsx llamado .csv") << "xlsx"
                                       << "lista.csv";
    QTest::newRow("ods sin extensión") << "ods"
                                       << "lista";
}

void TestVerificarLibros::sinColumnaNiHoja()
{
    QFETCH(QString, formato);
    QFETCH(QString, nombre);
    const Corrida c = correr({libro(formato, nombre).toStdString()});
    QVERIFY2(c.estado == verificar::kBien, c.errores.c_str());
    const QList<QStringList> f = filas(c.salida);
    // QCOMPARE leaves the function when it fails, so past this line f[0] to f[5] exist for the
    // loop below, where i + 1 reaches 5.
    QCOMPARE(f.size(), 6);
    QCOMPARE(f[0].mid(0, 4), (QStringList{"Nº", "Nombre científico", "Nota", "tipo"}));
    const qsizetype encontrado = f[0].indexOf(QStringLiteral("nombre_encontrado"));
    const QList<QStringList> esperado = {{"1", "Quercus robur L.", "exacto", "Quercus robur L."},
        {"2", "Quercus robus", "aproximado", "Quercus robur L."},
        {"3", "Abies alba", "sin_autor", "Abies alba Mill."}, {"4", "12345", "ninguno", ""},
        {"5", "nada", "ninguno", ""}};
    for (qsizetype i = 0; i < esperado.size(); ++i) {
        // Skips the header: with i = 1, f[2] must give 2, Quercus robus, aproximado and Quercus
        // robur L.
        const QStringList &r = f[i + 1];
        QCOMPARE((QStringList{r[0], r[1], r[3], r[encontrado]}), esperado[i]);
    }
}

void TestVerificarLibros::porLaEntradaEstandar()
{
    // A workbook piped in is read as one; text piped in is read as before,
    // its first bytes included.
    QFile f(libro(QStringLiteral("xlsx"), QStringLiteral("tubo.xlsx")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // toStdString() copies by length, so zero bytes inside the workbook do not cut it short.
    Corrida c = correr({"-"}, false, f.readAll().toStdString());
    QVERIFY2(c.estado == verificar::kBien, c.errores.c_str());
    QList<QStringList> r = filas(c.salida);
    QCOMPARE(r.size(), 6);
    QCOMPARE(r[1][3], QStringLiteral("exacto"));
    c = correr({"-"}, false, "Abies alba\nQuercus robus\n");
    QVERIFY2(c.estado == verificar::kBien, c.errores.c_str());
    r = filas(c.salida);
    // Header and two names. Plain lines have one column, so tipo comes at index 1, not at 3 as
    // with the workbook's three columns.
    QCOMPARE(r.size(), 3);
    QCOMPARE(r[1][0], QStringLiteral("Abies alba"));
    QCOMPARE(r[1][1], QStringLiteral("sin_autor"));
}

void TestVerificarLibros::hojaElegida()
{
    const std::string ruta
        = libro(QStringLiteral("xlsx"), QStringLiteral("hoja.xlsx")).toStdString();
    // The first sheet has no header titled as names: every row is a name.
    Corrida c = correr({"--hoja", "Notas", ruta});
    QVERIFY2(c.estado == verificar::kBien, c.errores.c_str());
    QList<QStringList> f = filas(c.salida);
    // A made-up header and the two rows of Notas. The wider row has two cells, so two titles come
    // before tipo.
    QCOMPARE(f.size(), 3);
    QCOMPARE(f[0].mid(0, 3), (QStringList{"nombre", "columna 2", "tipo"}));
    QCOMPARE(f[1][0], QStringLiteral("Lista hecha en campo"));
    // The second by number, the column by its title.
    c = correr({"--hoja=2", "--columna", "NOTA", ruta});
    QVERIFY2(c.estado == verificar::kBien, c.errores.c_str());
    f = filas(c.salida);
    QCOMPARE(f.size(), 6);
    QCOMPARE(f[1][3], QStringLiteral("ninguno"));

    c = correr({"--hoja", "Otra", ruta});
    QCOMPARE(c.estado, verificar::kMalUso);
    QVERIFY2(c.errores.find("no tiene ninguna hoja «Otra»; sus hojas son «Notas», «Lista»")
            != std::string::npos,
        c.errores.c_str());
    QVERIFY(c.salida.empty());
}

void TestVerificarLibros::salidaXlsx_data()
{
    // Each list ends with the option that takes the output path, because salidaXlsx() appends that
    // path next and the input after it.
    QTest::addColumn<QStringList>("opciones");
    QTest::newRow("-f xlsx -o") << QStringList{"-f", "xlsx", "-o"};
    // With no -f, the .xlsx ending of the path is all that selects the format.
    QTest::newRow("por el nombre") << QStringList{"--salida"};
}

void TestVerificarLibros::salidaXlsx()
{
    QFETCH(QStringList, opciones);
    const QString entrada = libro(QStringLiteral("ods"), QStringLiteral("salida.ods"));
    const QString salida = dir_.filePath(QStringLiteral("resultados.xlsx"));
    // Both data rows write to this path; a file left by the first could let the second pass
    // without writing anything.
    QFile::remove(salida);
    std::vector<std::string> args;
    for (const QString &o : opciones)
        args.push_back(o.toStdString());
    args.push_back(salida.toStdString());
    args.push_back(entrada.toStdString());
    const Corrida c = correr(args);
    QVERIFY2(c.estado == verificar::kBien, c.errores.c_str());
    QVERIFY(c.salida.empty());
    const QJsonObject r = testsupport::readBackXlsx(salida).object();
    QCOMPARE(r[u"sheets"].toArray(), QJsonArray{QStringLiteral("Resultados")});
    const QJsonArray f = r[u"rows"].toArray();
    QCOMPARE(f.size(), 6);
    QCOMPARE(f[0].toArray()[1].toString(), QStringLiteral("Nombre científico"));
    QCOMPARE(f[0].toArray()[3].toString(), QStringLiteral("tipo"));
    QCOMPARE(f[1].toArray()[3].toString(), QStringLiteral("exacto"));
    QCOMPARE(f[2].toArray()[3].toString(), QStringLiteral("aproximado"));
    // toString() gives an empty string for a JSON number, so this also requires that the cell
    // reads back as text.
    QCOMPARE(f[4].toArray()[1].toString(), QStringLiteral("12345"));
    QCOMPARE(r[u"frozen"].toString(), QStringLiteral("A2"));
}

void TestVerificarLibros::rechazados()
{
    const std::string entrada
        = libro(QStringLiteral("xlsx"), QStringLiteral("r.xlsx")).toStdString();
    // A workbook is not written to a terminal; to a pipe it is.
    Corrida c = correr({"-f", "xlsx", entrada}, true);
    QCOMPARE(c.estado, verificar::kMalUso);
    QVERIFY2(c.errores.find("--salida FICHERO.xlsx") != std::string::npos, c.errores.c_str());
    c = correr({"-f", "xlsx", entrada}, false);
    QCOMPARE(c.estado, verificar::kBien);
    // The signature that opens a zip file, the container of an .xlsx.
    QVERIFY(c.salida.starts_with("PK\x03\x04"));

    const std::string bomba = dir_.filePath(QStringLiteral("bomba.xlsx")).toStdString();
    testsupport::makeHostile(QStringLiteral("bomb"), QString::fromStdString(bomba));
    c = correr({bomba});
    QCOMPARE(c.estado, verificar::kMalUso);
    QVERIFY2(c.errores.find("demasiado grande al descomprimirla") != std::string::npos,
        c.errores.c_str());
    // The refusal comes before anything is written, even a header.
    QVERIFY(c.salida.empty());
    // --hoja without a workbook.
    c = correr({"--hoja", "1", "-n", "Abies alba"});
    QCOMPARE(c.estado, verificar::kMalUso);
}

QTEST_GUILESS_MAIN(TestVerificarLibros)
#include "tst_verificarlibros.moc"
