// Workbooks read as the spreadsheet shows them: .xlsx written by openpyxl
// (inline and shared strings, rich text, numbers, dates, merged cells) and
// .ods written by hand as LibreOffice writes it (repeated empty cells and
// rows to the sheet's end, covered cells, notes); the header found below a
// title row and on a later sheet; --hoja and --columna; and damaged and
// hostile archives refused with their reason, never read.

#include "LibroEntrada.h"
#include "WorkbookMaker.h"

#include <QTemporaryDir>
#include <QtTest>

using verificar::EleccionLibro;
using verificar::ErrorLibro;
using verificar::FilasHoja;
using verificar::leerLibro;

namespace {

// Two sheets: notes first, then the list below a title row and a blank row.
const QByteArray kDosHojas = R"({"shared": %SHARED%, "sheets": [
  {"name": "Notas", "rows": [["Hecho por", "Ana"], [], ["Revisado", "sí"]]},
  {"name": "Lista", "merges": ["A1:C1"], "rows": [
    ["Inventario del herbario 2024", "", ""],
    [],
    ["Nº", "Nombre Científico", "Fecha"],
    [1, "Quercus ilex", "date:2024-01-05"],
    [2, "Pinus  pinea L.", 3.5],
    [3, 12345, ""],
    [4, "=1+1", "Árbol"]]}]})";

} // namespace

class TestLibroEntrada : public QObject {
    Q_OBJECT

private slots:
    void encabezadoEnLaSegundaHoja_data();
    void encabezadoEnLaSegundaHoja();
    void hojaYColumnaElegidas();
    void sinEncabezado();
    void hojaVacia();
    void fechas();
    void celdasRepetidasYCubiertas();
    void rechazados_data();
    void rechazados();

private:
    QTemporaryDir dir_;
};

void TestLibroEntrada::encabezadoEnLaSegundaHoja_data()
{
    QTest::addColumn<QString>("formato");
    QTest::addColumn<bool>("compartidas");
    QTest::addColumn<QString>("fecha");
    QTest::newRow("xlsx, textos en la celda") << "xlsx" << false << "05/01/2024";
    QTest::newRow("xlsx, textos compartidos") << "xlsx" << true << "05/01/2024";
    QTest::newRow("ods") << "ods" << false << "05/01/2024";
}

void TestLibroEntrada::encabezadoEnLaSegundaHoja()
{
    QFETCH(QString, formato);
    QFETCH(bool, compartidas);
    QFETCH(QString, fecha);
    QByteArray desc = kDosHojas;
    desc.replace("%SHARED%", compartidas ? "true" : "false");
    const std::string bytes
        = testsupport::makeWorkbook(formato, dir_.filePath(QStringLiteral("dos.") + formato), desc);
    QVERIFY(verificar::esLibro(bytes));
    const verificar::TablaLibro t = leerLibro(bytes);
    QCOMPARE(t.hojas, (std::vector<std::string>{"Notas", "Lista"}));
    QCOMPARE(t.hoja, std::size_t(1));
    QVERIFY(t.conEncabezado);
    QCOMPARE(t.encabezado, (std::vector<std::string>{"Nº", "Nombre Científico", "Fecha"}));
    QCOMPARE(t.columna, std::size_t(1));
    QCOMPARE(t.ancho, std::size_t(3));
    QCOMPARE(t.filas.size(), std::size_t(4));
    QCOMPARE(t.filas[0], (std::vector<std::string>{"1", "Quercus ilex", fecha.toStdString()}));
    QCOMPARE(t.filas[1], (std::vector<std::string>{"2", "Pinus  pinea L.", "3.5"}));
    // A number in the names' column is read as written; the empty cell at
    // the end of its row is not a cell.
    QCOMPARE(t.filas[2], (std::vector<std::string>{"3", "12345"}));
    // openpyxl stores "=1+1" as a formula with no cached value: nothing is
    // computed, the cell reads empty.
    QCOMPARE(t.filas[3][2], std::string("Árbol"));
}

void TestLibroEntrada::hojaYColumnaElegidas()
{
    const std::string bytes = testsupport::makeWorkbook(QStringLiteral("xlsx"),
        dir_.filePath(QStringLiteral("elegir.xlsx")),
        QByteArray(kDosHojas).replace("%SHARED%", "true"));
    // The first sheet by number, the column by its title (case and accents
    // ignored): its header is the row that has that title.
    verificar::TablaLibro t = leerLibro(bytes, EleccionLibro{"1", "revisádo"});
    QCOMPARE(t.hoja, std::size_t(0));
    QCOMPARE(t.encabezado, (std::vector<std::string>{"Revisado", "sí"}));
    QCOMPARE(t.columna, std::size_t(0));
    QCOMPARE(t.filas.size(), std::size_t(0));
    // No header titled as names and a column given: the first row is the
    // header. Its first cell is a shared string of rich text with a
    // phonetic reading, which is not part of its text.
    t = leerLibro(bytes, EleccionLibro{"Notas", "2"});
    QCOMPARE(t.encabezado, (std::vector<std::string>{"Hecho por", "Ana"}));
    QCOMPARE(t.columna, std::size_t(1));
    QCOMPARE(t.filas, (FilasHoja{{"Revisado", "sí"}}));
    // By name, the column by number: the header found still counts.
    t = leerLibro(bytes, EleccionLibro{"lista", "3"});
    QCOMPARE(t.hoja, std::size_t(1));
    QCOMPARE(t.columna, std::size_t(2));
    QCOMPARE(t.filas.size(), std::size_t(4));

    for (const auto &[eleccion, motivo] : std::vector<std::pair<EleccionLibro, std::string>>{
             {{"Otra", {}}, "no tiene ninguna hoja «Otra»; sus hojas son «Notas», «Lista»"},
             {{"3", {}}, "no tiene ninguna hoja «3»"},
             {{{}, "Familia"}, "ninguna hoja tiene una columna «Familia»"},
             {{"Notas", "Fecha"}, "la hoja «Notas» no tiene una columna «Fecha»"},
         }) {
        try {
            leerLibro(bytes, eleccion);
            QFAIL(motivo.c_str());
        } catch (const ErrorLibro &e) {
            QVERIFY2(std::string(e.what()).find(motivo) != std::string::npos, e.what());
        }
    }
}

void TestLibroEntrada::sinEncabezado()
{
    const std::string bytes = testsupport::makeWorkbook(QStringLiteral("ods"),
        dir_.filePath(QStringLiteral("lista.ods")),
        R"({"sheets": [{"name": "Vacía", "rows": []},
            {"name": "H", "rows": [["Quercus ilex"], ["Pinus pinea"]]}]})");
    // A plain list: every row is a name, on the first sheet that has rows.
    verificar::TablaLibro t = leerLibro(bytes);
    QCOMPARE(t.hoja, std::size_t(1));
    QVERIFY(!t.conEncabezado);
    QCOMPARE(t.filas, (FilasHoja{{"Quercus ilex"}, {"Pinus pinea"}}));
    // With a column given, its first row is the header, as in a CSV table.
    t = leerLibro(bytes, EleccionLibro{{}, "1"});
    QVERIFY(t.conEncabezado);
    QCOMPARE(t.filas, (FilasHoja{{"Pinus pinea"}}));
}

void TestLibroEntrada::hojaVacia()
{
    const std::string bytes = testsupport::makeWorkbook(QStringLiteral("xlsx"),
        dir_.filePath(QStringLiteral("vacia.xlsx")),
        R"({"sheets": [{"name": "Hoja1", "rows": []}]})");
    const verificar::TablaLibro t = leerLibro(bytes);
    QCOMPARE(t.hojas, (std::vector<std::string>{"Hoja1"}));
    QVERIFY(!t.conEncabezado);
    QVERIFY(t.filas.empty());
}

void TestLibroEntrada::fechas()
{
    // Dates show as the day they are, across Excel's 29/02/1900 that never
    // was; a plain number beside them stays a number.
    const std::string bytes = testsupport::makeWorkbook(QStringLiteral("xlsx"),
        dir_.filePath(QStringLiteral("fechas.xlsx")), R"({"sheets": [{"name": "H", "rows": [
          ["Especie", "Fecha", "Número"],
          ["a", "date:1900-03-01", 61],
          ["b", "date:1999-12-31", 36525],
          ["c", "date:2024-02-29", 0.5]]}]})");
    const verificar::TablaLibro t = leerLibro(bytes);
    QCOMPARE(t.filas,
        (FilasHoja{
            {"a", "01/03/1900", "61"}, {"b", "31/12/1999", "36525"}, {"c", "29/02/2024", "0.5"}}));
}

void TestLibroEntrada::celdasRepetidasYCubiertas()
{
    // Each row ends with 16380 repeated empty cells and the sheet with a
    // million repeated empty rows, as LibreOffice saves; the merged title
    // covers a cell whose old text is still there; every cell has a note.
    const std::string bytes = testsupport::makeWorkbook(QStringLiteral("ods"),
        dir_.filePath(QStringLiteral("rep.ods")), R"({"sheets": [{"name": "H",
          "merges": ["A1:B1", "A3:B3"], "rows": [["Título", "oculto"], ["Especie", "", "Nota"],
          ["Quercus  ilex", "oculto", "x"]]}]})");
    const verificar::TablaLibro t = leerLibro(bytes);
    QCOMPARE(t.encabezado, (std::vector<std::string>{"Especie", "", "", "", "Nota"}));
    QCOMPARE(t.filas, (FilasHoja{{"Quercus  ilex", "", "x"}}));
}

void TestLibroEntrada::rechazados_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("motivo");
    QTest::newRow("zip bomb") << "bomb"
                              << "demasiado grande al descomprimirla";
    // minizip inflates no more than the size the archive gives: the XML is cut.
    QTest::newRow("zip que miente sobre su tamaño") << "liar"
                                                    << "dañada";
    QTest::newRow("XML anidado") << "deep"
                                 << "anidados a demasiada profundidad";
    QTest::newRow("entidades de una DTD") << "dtd"
                                          << "declaración de tipo de documento";
    QTest::newRow("celda enorme") << "hugecell"
                                  << "más de un millón de caracteres";
    QTest::newRow("celda fuera de la hoja") << "outside"
                                            << "fuera de la hoja";
    QTest::newRow("texto compartido que no existe") << "badstring"
                                                    << "no existe";
    QTest::newRow("otro zip") << "docx"
                              << "no una hoja de cálculo";
}

void TestLibroEntrada::rechazados()
{
    QFETCH(QString, tipo);
    QFETCH(QString, motivo);
    const std::string bytes = testsupport::makeHostile(tipo, dir_.filePath(tipo + ".xlsx"));
    try {
        leerLibro(bytes);
        QFAIL("read");
    } catch (const ErrorLibro &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(motivo), e.what());
    }
}

QTEST_GUILESS_MAIN(TestLibroEntrada)
#include "tst_libroentrada.moc"
