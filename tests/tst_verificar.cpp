// orvendal-verificar on the test databases: every match type with what the
// window shows for the entry found, spreadsheet input (quotes, a byte-order
// mark, Windows-1252), bad rows, and the exit statuses with their messages.

#include "TestData.h"
#include "Verificador.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

using testsupport::fixture;

// Runs the name checker inside the test process, on string streams in place of the standard ones,
// and compares its status, output and messages with what is expected. Most tests go through
// correr, which builds the environment around sample.mdb, calls ejecutar and hands back a Corrida.
// filas cuts that output into rows and fields, and resultado turns a one-row result into a map by
// header name. Only contrasenaDeLaConfiguracion calls ejecutar directly, because it needs another
// default database. Each run has its own environment, so the tests can run in any order, but the
// expected IDs, names and families are tied to the contents of the fixtures.
class TestVerificar : public QObject {
    Q_OBJECT

private slots:
    // QtTest pairs a slot with the one of the same name ending in _data and runs it once per row,
    // so the two have to be renamed together.
    void coincidencias_data();
    void coincidencias();
    void comoLaVentana();
    void ordenYEncabezado();
    void planillaConComillasYBom();
    void windows1252();
    void filasMalas_data();
    void filasMalas();
    void malUso_data();
    void malUso();
    void sinBase_data();
    void sinBase();
    void contrasenaDeLaConfiguracion();
    void soloSalidaYErrores();
    void barraDeProgreso();
};

namespace {

struct Corrida {
    // Holds -1 only until ejecutar returns its status.
    int estado = -1;
    std::string salida, errores;
};

// The defaults give a quiet run on sample.mdb with no password. Every argument in `args` reaches
// the checker unchanged, after the "-q" that is added when `progreso` is false.
Corrida correr(const QStringList &args, const std::string &entrada = {}, bool progreso = false,
    const QString &contrasena = {})
{
    // Entorno can only refer to the streams, since they cannot be copied, so they are declared
    // before it and outlive it.
    std::istringstream in(entrada);
    std::ostringstream out, err;
    verificar::Entorno e{in, out, err,
        {fixture(QStringLiteral("sample.mdb")), contrasena, QStringLiteral(ORV_TEST_DATA),
            fixture(QStringLiteral("sample.mdb"))},
        progreso};
    // Without the summary unless the bar is asked for: the tests of the rows
    // read standard error as the messages alone.
    std::vector<std::string> a;
    // Goes ahead of the caller's arguments: after a "--", as in planillaConComillasYBom, it would
    // count as a file name and no longer as an option.
    if (!progreso)
        a.push_back("-q");
    for (const QString &s : args)
        a.push_back(s.toStdString());
    Corrida c;
    c.estado = verificar::ejecutar(a, e);
    // Read after ejecutar has returned, so both texts hold all that the run wrote.
    c.salida = out.str();
    c.errores = err.str();
    return c;
}

// The TSV rows of an output, header first (after a byte-order mark, with
// LF or CR LF line ends).
QList<QStringList> filas(const std::string &tsv)
{
    // Splits on tabs and line ends alone and knows nothing of quotes, so it suits TSV output; the
    // CSV test compares bytes instead. Empty output gives one row with one empty field, not zero
    // rows.
    QList<QStringList> out;
    QString todo = QString::fromStdString(tsv);
    // A mark left in place would become part of the first header name, and a lookup of "nombre"
    // would miss it.
    if (todo.startsWith(QChar(0xFEFF)))
        todo.remove(0, 1);
    // Otherwise the last field of each row would keep a CR and differ from the expected text.
    todo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A final line end would add an empty row: "a\nb\n" splits into three pieces, and into two
    // once it is chopped. Just one is removed, so a further empty line still shows up in the row
    // count.
    if (todo.endsWith(u'\n'))
        todo.chop(1);
    // Empty fields are kept, so a column stays at its index: "a\t\tb" gives three fields.
    for (const QString &l : todo.split(u'\n'))
        out << l.split(u'\t');
    return out;
}

// The result columns of the only row of a one-name batch.
QMap<QString, QString> resultado(const Corrida &c)
{
    const QList<QStringList> f = filas(c.salida);
    QMap<QString, QString> m;
    // Any other shape, or a row of a different width than the header, gives an empty map. The
    // caller's first comparison, on "nombre", then fails instead of an index running out of range.
    if (f.size() != 2 || f[0].size() != f[1].size())
        return m;
    // Keyed by header name, so the tests of single matches don't depend on the order of the
    // columns; ordenYEncabezado checks that order.
    for (qsizetype i = 0; i < f[0].size(); ++i)
        m[f[0][i]] = f[1][i];
    return m;
}

} // namespace

void TestVerificar::coincidencias_data()
{
    // The values of each row below follow the order of these columns, and all are text, so a
    // swapped pair compiles and shows only as a failed comparison.
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("tipo");
    // Text and not a number: an ambiguous name gives both IDs, "707 | 708", and a name not found
    // gives none. Status and family list their values in the same order as the IDs.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("estatus");
    QTest::addColumn<QString>("correctos");
    QTest::addColumn<QString>("familia");
    // The number of edits, filled only for "aproximado" and "ambiguo"; an exact match, one without
    // authorship and no match leave it empty.
    QTest::addColumn<QString>("distancia");

    // Exact text, blanks and case aside.
    QTest::newRow("exacto") << "Abies alba Mill."
                            << "exacto"
                            << "201"
                            << "Nombre correcto"
                            << ""
                            << "Pinaceae"
                            << "";
    // Leading, trailing and repeated blanks and the case of every letter differ from the list's
    // text, yet the match is still "exacto" and not "sin_autor".
    QTest::newRow("exacto, blancos y mayúsculas") << "  PINUS   religiosa  kunth "
                                                  << "exacto"
                                                  << "205"
                                                  << "Sinónimo"
                                                  << "Abies religiosa (Kunth) Schltdl. & Cham."
                                                  << "Pinaceae"
                                                  << "";
    // An entry without a status is still a match: the type and ID are filled and only the status
    // stays empty.
    QTest::newRow("sin estatus") << "Quercus sp."
                                 << "exacto"
                                 << "801"
                                 << ""
                                 << ""
                                 << "Fagaceae"
                                 << "";
    // Only codes 1 and 2 have a text (see comoLaVentana), so this entry's status comes out empty
    // as well.
    QTest::newRow("estatus 3") << "Abies × insignis Carrière ex Bailly"
                               << "exacto"
                               << "803"
                               << ""
                               << ""
                               << "Pinaceae"
                               << "";
    // Without authorship.
    QTest::newRow("sinónimo de dos nombres correctos")
        << "Rubus fruticosus"
        << "sin_autor"
        << "401"
        << "Sinónimo"
        << "Rubus plicatus Weihe & Nees | Rubus ulmifolius Schott"
        << "Rosaceae"
        << "";
    // The list has this name as "Castanea vesca Gaertn.". A different author does not rule the
    // entry out; it lowers the match from "exacto" to "sin_autor".
    QTest::newRow("otro autor") << "Castanea vesca Lam."
                                << "sin_autor"
                                << "320"
                                << "Sinónimo"
                                << "Castanea sativa Mill."
                                << "Fagaceae"
                                << "";
    // The letter x between blanks stands for the hybrid sign: the entry found is "Quercus ×
    // hispanica Lam.".
    QTest::newRow("híbrido con x") << "Quercus x hispanica"
                                   << "sin_autor"
                                   << "309"
                                   << "Nombre correcto"
                                   << ""
                                   << "Fagaceae"
                                   << "";
    // Here the sign comes before the genus, with a blank after it, and must not be taken for the
    // genus itself.
    QTest::newRow("género híbrido suelto") << "× Cupressocyparis leylandii"
                                           << "sin_autor"
                                           << "709"
                                           << "Nombre correcto"
                                           << ""
                                           << "Cupressaceae"
                                           << "";
    QTest::newRow("variedad") << "Taxodium distichum var. mexicanum"
                              << "sin_autor"
                              << "703"
                              << "Sinónimo"
                              << "Taxodium mucronatum Ten."
                              << "Cupressaceae"
                              << "";
    // Ignoring case has to reach beyond ASCII: Ë must meet the ë of "Isoëtes histrix Bory".
    QTest::newRow("acento en mayúsculas") << "ISOËTES HISTRIX"
                                          << "sin_autor"
                                          << "705"
                                          << "Nombre correcto"
                                          << ""
                                          << "Isoetaceae"
                                          << "";
    // IDs are signed, and a negative one is as good as any other, so a value below zero cannot
    // serve as a mark for "not found".
    QTest::newRow("ID negativo") << "Taxus communis"
                                 << "sin_autor"
                                 << "-8"
                                 << "Sinónimo"
                                 << "Taxus baccata L."
                                 << "Taxaceae"
                                 << "";
    // Misspelt names from the list.
    QTest::newRow("epíteto mal escrito") << "Quercus robus"
                                         << "aproximado"
                                         << "301"
                                         << "Nombre correcto"
                                         << ""
                                         << "Fagaceae"
                                         << "1";
    // Two neighbouring letters changed round count as one edit: "sylvestirs" for "sylvestris" has
    // distance 1, where counting replaced letters would give 2.
    QTest::newRow("letras cambiadas") << "Pinus sylvestirs L."
                                      << "aproximado"
                                      << "206"
                                      << "Nombre correcto"
                                      << ""
                                      << "Pinaceae"
                                      << "1";
    // The genus may be misspelt too (z for s, one edit). The entry found is itself a synonym, so
    // its correct name is given as for an exact match.
    QTest::newRow("género mal escrito") << "Pseudotzuga taxifolia"
                                        << "aproximado"
                                        << "215"
                                        << "Sinónimo"
                                        << "Pseudotsuga menziesii (Mirb.) Franco"
                                        << "Pinaceae"
                                        << "1";
    // The distance is 1 in spite of the row's label: i for y in "monogyna" counts, while the full
    // stop missing after "Jacq" does not.
    QTest::newRow("dos faltas") << "Crataegus monogina Jacq"
                                << "aproximado"
                                << "404"
                                << "Nombre correcto"
                                << ""
                                << "Rosaceae"
                                << "1";
    // One l too many is a single edit, so the distance is 1 here also; the row after this one has
    // two.
    QTest::newRow("dos faltas, epíteto largo") << "Quercus rotundifollia"
                                               << "aproximado"
                                               << "306"
                                               << "Nombre correcto"
                                               << ""
                                               << "Fagaceae"
                                               << "1";
    // v for u and the extra l make two edits. They are accepted because the list's word,
    // "rotundifolia", has 12 letters.
    QTest::newRow("dos faltas, epíteto de 11 letras o más") << "Quercus rotvndifollia"
                                                            << "aproximado"
                                                            << "306"
                                                            << "Nombre correcto"
                                                            << ""
                                                            << "Fagaceae"
                                                            << "2";
    // The bound is the list's word's: two edits in a word of 9 letters are
    // another name.
    QTest::newRow("dos faltas, epíteto de 9 letras") << "Fagus silvatika"
                                                     << "ninguno"
                                                     << ""
                                                     << ""
                                                     << ""
                                                     << ""
                                                     << "";
    // The diaeresis is optional in a scientific name.
    QTest::newRow("la diéresis no cuenta") << "Isoetes durieui"
                                           << "sin_autor"
                                           << "706"
                                           << "Nombre correcto"
                                           << ""
                                           << "Isoetaceae"
                                           << "";
    // The missing status does not keep an entry out of the approximate search, and the hybrid sign
    // adds nothing to the distance: y for i is the one edit.
    QTest::newRow("sin estatus, mal escrito") << "Abies × insignys"
                                              << "aproximado"
                                              << "803"
                                              << ""
                                              << ""
                                              << "Pinaceae"
                                              << "1";
    // Two equally close: the accepted name wins over the synonym.
    QTest::newRow("dos igual de cerca: el nombre correcto") << "Robinia pseudooacacia"
                                                            << "aproximado"
                                                            << "707"
                                                            << "Nombre correcto"
                                                            << ""
                                                            << "Fabaceae"
                                                            << "1";
    // Two equally close and the authorship written is neither's.
    QTest::newRow("ambiguo") << "Robinia pseudooacacia Mill."
                             << "ambiguo"
                             << "707 | 708"
                             << "Nombre correcto | Sinónimo"
                             << ""
                             << "Fabaceae | Fabaceae"
                             << "1";
    // With no match, everything after the type is empty, the distance included.
    QTest::newRow("ninguno") << "Bellis sylvestris"
                             << "ninguno"
                             << ""
                             << ""
                             << ""
                             << ""
                             << "";
}

void TestVerificar::coincidencias()
{
    QFETCH(QString, nombre);
    // Without --columna the input is a plain list whose first line is already a name, so one line
    // gives a header and one result row.
    const Corrida c = correr({}, nombre.toStdString() + "\n");
    QCOMPARE(c.estado, verificar::kBien);
    // Can be strict because correr passes "-q", which leaves out the summary.
    QCOMPARE(QString::fromStdString(c.errores), QString());
    const QMap<QString, QString> r = resultado(c);
    // The name comes back just as it was written, with its blanks and case. This also stops the
    // test when resultado returned an empty map.
    QCOMPARE(r.value("nombre"), nombre);
    // QTEST takes the expected value from the data column named second. The first name is the
    // output's header; the two differ for "nombres_correctos" and "correctos".
    QTEST(r.value("tipo"), "tipo");
    QTEST(r.value("id"), "id");
    QTEST(r.value("estatus"), "estatus");
    QTEST(r.value("nombres_correctos"), "correctos");
    QTEST(r.value("familia"), "familia");
    QTEST(r.value("distancia"), "distancia");
}

// Each entry found by its own text shows what the list holds for it: its
// status, the correct names linked to a synonym (a link to an ID that the
// list lacks gives nothing) and its family.
void TestVerificar::comoLaVentana()
{
    // mid(1) drops the header line of each fixture table.
    const QStringList taxa = testsupport::lines(fixture("sample.taxa.tsv")).mid(1);
    const QStringList relacion = testsupport::lines(fixture("sample.relacion.tsv")).mid(1);
    // From ID to name, over all entries, so that a link can be resolved whichever of its two
    // entries comes first.
    std::map<QString, QString> nombreDe;
    for (const QString &t : taxa)
        nombreDe[t.section(u'\t', 0, 0)] = t.section(u'\t', 1, 1);
    // The whole list goes through in one run, one name per line, so row i + 1 of the output
    // belongs to entry i.
    std::string entrada;
    for (const QString &t : taxa)
        entrada += t.section(u'\t', 1, 1).toStdString() + "\n";

    const Corrida c = correr({}, entrada);
    QCOMPARE(c.estado, verificar::kBien);
    const QList<QStringList> f = filas(c.salida);
    QCOMPARE(f.size(), taxa.size() + 1);
    for (qsizetype i = 0; i < taxa.size(); ++i) {
        const QStringList t = taxa[i].split(u'\t');
        // value() gives an empty string if the fourth field is missing, which then counts as an
        // entry without a status.
        const QString codigo = t.value(3);
        QStringList correctos;
        // Links are followed for synonyms alone, so a link that starts at an entry with another
        // code is expected to show nothing. count() tests the target without adding an empty name
        // to the map, as operator[] would.
        if (codigo == "1")
            for (const QString &r : relacion)
                if (r.section(u'\t', 0, 0) == t[0] && nombreDe.count(r.section(u'\t', 1, 1)))
                    correctos << nombreDe[r.section(u'\t', 1, 1)];
        // The output is expected in QString's plain order, by code unit and not by locale,
        // whatever order the links have in the fixture.
        correctos.sort();
        // Eleven fields in the order of the header. An exact match has no distance, scores 100 and
        // gives no reason; the qualifier is filled only for names that end in " sp.".
        const QStringList esperada{t[1], "exacto", t[1], t[0],
            codigo == "2"       ? "Nombre correcto"
                : codigo == "1" ? "Sinónimo"
                                : "",
            correctos.join(" | "), t[2], "", "100", t[1].endsWith(" sp.") ? "sp." : "", ""};
        QCOMPARE(f[i + 1], esperada);
    }
}

void TestVerificar::ordenYEncabezado()
{
    // One input with CR LF, LF, an empty line and a last line without a line end: four rows, so
    // five with the header.
    const Corrida c = correr({}, "Pinus pinea\r\nnada\n\nAbies alba");
    const QList<QStringList> f = filas(c.salida);
    QCOMPARE(f.size(), 5);
    // The one place where the names and order of all the columns of a plain list are fixed;
    // scripts that read the output depend on both.
    QCOMPARE(f[0],
        QStringList({"nombre", "tipo", "nombre_encontrado", "id", "estatus", "nombres_correctos",
            "familia", "distancia", "puntuacion", "calificador", "motivo"}));
    // The CR belongs to the line end: left on the name, it would make this comparison fail.
    QCOMPARE(f[1].mid(0, 2), QStringList({"Pinus pinea", "sin_autor"}));
    QCOMPARE(f[2].mid(0, 2), QStringList({"nada", "ninguno"}));
    // An empty line is not skipped. It gets a row with score 0 and a reason, so the output still
    // lines up with the input row by row.
    QCOMPARE(f[3],
        QStringList({"", "ninguno", "", "", "", "", "", "", "0", "", "el nombre está vacío"}));
    // The last name counts although no line end follows it.
    QCOMPARE(f[4].mid(0, 3), QStringList({"Abies alba", "sin_autor", "Abies alba Mill."}));
}

// A sheet saved by a spreadsheet: byte-order mark, ";" between fields, CR LF,
// quoted fields holding ";", quotes and a line end; the column picked by its
// header, ignoring case. CSV output comes back as the sheet was written (its
// mark, its delimiter, its line ends), quoting what needs it.
void TestVerificar::planillaConComillasYBom()
{
    const QString planilla = fixture("verificar/planilla.csv");
    // "--" ends the options, so what follows is a file name. The header in the sheet is "Nombre
    // científico", so ignoring case must cover the accented Í as well.
    const Corrida c
        = correr({"--columna", "NOMBRE CIENTÍFICO", "--formato", "csv", "--", planilla});
    QCOMPARE(c.estado, verificar::kBien);
    QCOMPARE(QString::fromStdString(c.errores), QString());
    // The sheet's three columns come first, then the ten result columns without "nombre", which
    // the sheet already holds. The first two data rows need their quotes kept, for a ";" with
    // doubled quotes and for a line end inside a field. The scores are 100 for exact text, 90
    // without authorship and 80 for one edit.
    const QString esperada = QStringLiteral(
        "\uFEFFNº;Nombre científico;Notas;tipo;nombre_encontrado;id;estatus;nombres_correctos;"
        "familia;distancia;puntuacion;calificador;motivo\r\n"
        "1;Abies alba Mill.;\"pliego 12; estante \"\"B\"\"\";exacto;Abies alba Mill.;201;"
        "Nombre correcto;;Pinaceae;;100;;\r\n"
        "2;Rubus fruticosus;\"dos\r\nlíneas\";sin_autor;Rubus fruticosus L.;401;Sinónimo;"
        "Rubus plicatus Weihe & Nees | Rubus ulmifolius Schott;Rosaceae;;90;;\r\n"
        "3;Quercus robus;;aproximado;Quercus robur L.;301;Nombre correcto;;Fagaceae;1;80;;\r\n"
        "4;Isoëtes histrix Bory;ok;exacto;Isoëtes histrix Bory;705;Nombre "
        "correcto;;Isoetaceae;;100;;\r\n");
    // Bytes, not QString: converting to QString would drop a byte-order mark.
    QCOMPARE(QByteArray::fromStdString(c.salida), esperada.toUtf8());

    // The same sheet by column number, with the delimiter given.
    const Corrida n = correr({"--columna=2", "--delimitador", ";", "--formato", "csv", planilla});
    // Columns count from 1, so 2 is the name column. The value joined with "=" must act like one
    // given as a separate argument, and the stated delimiter like the one found without it.
    QCOMPARE(QByteArray::fromStdString(n.salida), esperada.toUtf8());
}

// Rows in Windows-1252 are read as such; a row whose bytes are neither
// gets its own result with a reason, and the rows after it are checked.
void TestVerificar::windows1252()
{
    const Corrida c = correr({"--columna", "nombre", fixture("verificar/windows-1252.tsv")});
    QCOMPARE(c.estado, verificar::kBien);
    const QList<QStringList> f = filas(c.salida);
    // The header and four rows: the unreadable one keeps its place.
    QCOMPARE(f.size(), 5);
    // The sheet's two columns come first, then the type, the entry found and its ID. The accents
    // here show that the bytes were decoded properly, in the name and in the column beside it.
    QCOMPARE(f[1].mid(0, 5),
        QStringList({"Isoëtes histrix", "Málaga", "sin_autor", "Isoëtes histrix Bory", "705"}));
    QCOMPARE(f[2].mid(0, 5),
        QStringList(
            {"Quercus × hispanica", "Écija", "sin_autor", "Quercus × hispanica Lam.", "309"}));
    // "Pinus pinea" is in the list and readable here, yet it is not looked up: one undecodable
    // field rejects the whole row. Its bytes come out as U+FFFD, which keeps the output valid
    // text.
    QCOMPARE(f[3],
        QStringList({"Pinus pinea", "\ufffd\ufffd", "ninguno", "", "", "", "", "", "", "0", "",
            "la fila tiene bytes que no son UTF-8 ni Windows-1252"}));
    QCOMPARE(f[4].mid(0, 5),
        QStringList({"Castanea vesca", "Orense", "sin_autor", "Castanea vesca Gaertn.", "320"}));
}

void TestVerificar::filasMalas_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("entrada");
    QTest::addColumn<QStringList>("motivos"); // per row; "-" for a row that is checked

    // One character more than the limit of 255, and the source from which the next two rows cut
    // their lengths.
    const QByteArray largo(256, 'a');
    // "Abies " has 6 characters and mid(6) leaves 250, together 256: one too many.
    QTest::newRow("nombre de más de 255 caracteres")
        << QStringList() << QByteArray("Abies " + largo.mid(6) + "\nAbies alba\n")
        << QStringList({"el nombre tiene más de 255 caracteres", "-"});
    // 6 + 249 = 255, the longest name accepted. The empty reason is not the same as "-": the name
    // was looked up and not found, so the row says "ninguno" without a reason.
    QTest::newRow("255 caracteres sí")
        << QStringList() << QByteArray("Abies " + largo.mid(7) + "\n") << QStringList({""});
    // "a,b" is the header, so "x" is the first data row and has one field of the two; the row
    // below it has both.
    QTest::newRow("fila sin la columna")
        << QStringList({"--columna", "2"}) << QByteArray("a,b\nx\ny,Abies alba\n")
        << QStringList({"la fila no tiene la columna 2", "-"});
    // The open quote makes the field run to the end of the input. The row before it keeps its
    // result.
    QTest::newRow("comillas sin cerrar al final")
        << QStringList({"--columna", "1"}) << QByteArray("n\nAbies alba\n\"Pinus pinea\n")
        << QStringList({"-", "la fila tiene unas comillas sin cerrar"});
    // 2 << 20 is 2 MiB, twice the limit. The reader has to find the end of the rejected row for
    // the next one to be read whole.
    QTest::newRow("fila de más de 1 MiB")
        << QStringList() << QByteArray(QByteArray(2 << 20, 'x') + "\nAbies alba\n")
        << QStringList({"la fila tiene más de 1 MiB", "-"});
    // The byte 0x81 cannot start a character in UTF-8 and is not assigned in Windows-1252, so
    // neither reading works.
    QTest::newRow("bytes que no son texto")
        << QStringList() << QByteArray("Abies \x81lba\nAbies alba\n")
        << QStringList({"la fila tiene bytes que no son UTF-8 "
                        "ni Windows-1252",
               "-"});
}

void TestVerificar::filasMalas()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, entrada);
    QFETCH(QStringList, motivos);
    const Corrida c = correr(args, entrada.toStdString());
    // Bad rows are reported in the output and do not change the exit status.
    QCOMPARE(c.estado, verificar::kBien);
    const QList<QStringList> f = filas(c.salida);
    QCOMPARE(f.size(), motivos.size() + 1);
    for (qsizetype i = 0; i < motivos.size(); ++i) {
        const QStringList &fila = f[i + 1];
        // Counted from the end, because the sheet's own columns come first and their number varies
        // while the result columns are always ten. A plain list has 11 fields, so the type is at
        // 1; a sheet of two columns has 12, so it is at 2.
        const qsizetype tipo = fila.size() - 10;
        if (motivos[i] == "-") {
            QVERIFY2(fila[tipo] != "ninguno", qPrintable(fila.join(u'|')));
            // The reason is the last column, and a row that was looked up leaves it empty.
            QCOMPARE(fila.last(), QString());
        } else {
            QCOMPARE(fila[tipo], QStringLiteral("ninguno"));
            QCOMPARE(fila.last(), motivos[i]);
        }
    }
}

void TestVerificar::malUso_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("entrada");
    // A part of the message is enough, since malUso looks for it anywhere in the error text.
    QTest::addColumn<QString>("mensaje");
    const QString planilla = fixture("verificar/planilla.csv");

    QTest::newRow("opción desconocida")
        << QStringList({"--nada"}) << QByteArray() << "opción desconocida: --nada";
    QTest::newRow("falta el valor")
        << QStringList({"--columna"}) << QByteArray() << "a la opción --columna le falta su valor";
    QTest::newRow("formato") << QStringList({"--formato", "xls"}) << QByteArray()
                             << "formato no válido: «xls» (tsv, csv, json o xlsx)";
    // A delimiter is a single character, so two are refused.
    QTest::newRow("delimitador") << QStringList({"--delimitador", "::"}) << QByteArray()
                                 << "delimitador no válido";
    QTest::newRow("fichero que no existe")
        << QStringList({"no-existe.txt"}) << QByteArray() << "no se puede abrir «no-existe.txt»";
    // Opening the folder succeeds and reading it fails, hence "leer" and not "abrir" as in the row
    // above. The system's own wording is taken from strerror, so the test does not depend on the
    // language of the machine.
    QTest::newRow("carpeta") << QStringList({QStringLiteral(ORV_TEST_DATA)}) << QByteArray()
                             << "no se puede leer «" ORV_TEST_DATA "»: "
            + QString::fromLocal8Bit(std::strerror(EISDIR));
    QTest::newRow("columna por nombre que no está")
        << QStringList({"--columna", "Género", planilla}) << QByteArray()
        << "no tiene ninguna columna «Género»";
    // One past the last column of a sheet of three; the message tells how many there are.
    QTest::newRow("columna por número que no está")
        << QStringList({"--columna", "4", planilla}) << QByteArray()
        << "el encabezado tiene 3 columnas";
    // Built with a length, as a literal would end at its first zero byte; toStdString keeps all
    // 64.
    QTest::newRow("bytes cero") << QStringList() << QByteArray(64, '\0')
                                << "no es texto: tiene bytes cero";
}

// Bad usage and unreadable input: status 2, a message, no output.
void TestVerificar::malUso()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, entrada);
    QFETCH(QString, mensaje);
    const Corrida c = correr(args, entrada.toStdString());
    QCOMPARE(c.estado, verificar::kMalUso);
    // Not even the header may be written, so the options, the input and the column have to be
    // checked before any output starts.
    QCOMPARE(QString::fromStdString(c.salida), QString());
    QVERIFY2(QString::fromStdString(c.errores).contains(mensaje), c.errores.c_str());
    QVERIFY(c.errores.starts_with("orvendal-verificar: "));

    // Asking for help is no error: the text goes to standard output with the good status, and
    // standard error stays empty.
    const Corrida ayuda = correr({"--help"});
    QCOMPARE(ayuda.estado, verificar::kBien);
    QVERIFY(ayuda.salida.starts_with("Uso: orvendal-verificar"));
    QVERIFY(ayuda.errores.empty());
}

void TestVerificar::sinBase_data()
{
    QTest::addColumn<QString>("base"); // %1: a folder of the test's own
    QTest::addColumn<QString>("mensaje");
    QTest::newRow("no está") << "%1/Tavrolin.mdb"
                             << "Error en la conexión con la base de datos, asegurese de que la "
                                "base de datos está en la ruta %1 o no está en uso por otro "
                                "usuario.";
    // A file that exists but is no database gives the same message as a missing one, with its
    // folder and not its name.
    QTest::newRow("no es una base") << "%1/notas.txt"
                                    << "Error en la conexión con la base de datos, asegurese de "
                                       "que la base de datos está en la ruta %1 o no está en uso "
                                       "por otro usuario.";
    // This message names the file and has no %1, so the folder plays no part in it.
    QTest::newRow("contraseña") << "%1/sample-password.mdb"
                                << "Error en la conexión con la base de datos "
                                   "sample-password.mdb, verifique la contraseña";
}

// The two failures of the window, as its texts on standard error, status 1,
// no output; the folder named is the database's.
void TestVerificar::sinBase()
{
    QFETCH(QString, base);
    QFETCH(QString, mensaje);
    QTemporaryDir dir;
    // Copied under its own name, since the password message repeats that name. correr gives an
    // empty password, so opening the copy has to fail.
    QVERIFY(QFile::copy(fixture("sample-password.mdb"), dir.filePath("sample-password.mdb")));
    QFile notas(dir.filePath("notas.txt"));
    QVERIFY(notas.open(QIODevice::WriteOnly));
    // A readable file of 8192 equal bytes: what fails is its content and not the access to it.
    notas.write(QByteArray(8192, 'n'));
    // Closing writes the buffered bytes out before the checker opens the file.
    notas.close();

    const Corrida c = correr({"--base", base.arg(dir.path())}, "Abies alba\n");
    QCOMPARE(c.estado, verificar::kSinBase);
    QCOMPARE(QString::fromStdString(c.salida), QString());
    // replace() and not arg(), because the password message has no %1 and arg() would warn about
    // it. It works on a copy, since replace() changes the string in place. The whole text is
    // compared, so nothing may follow the single line.
    QCOMPARE(QString::fromStdString(c.errores),
        "orvendal-verificar: "
            + QString(mensaje).replace("%1", QDir::toNativeSeparators(dir.path())) + "\n");
}

// Without --base the window's database and its password from the settings.
void TestVerificar::contrasenaDeLaConfiguracion()
{
    std::istringstream in("Abies alba\n");
    std::ostringstream out, err;
    // Built by hand because correr always names sample.mdb as the default database.
    verificar::Entorno e{in, out, err,
        {fixture("sample-password.mdb"), QStringLiteral("Tavrolin2003"), QString(),
            fixture("sample-password.mdb")},
        false};
    // No "-q" is passed here, so this test makes no claim about what is written to standard error.
    QCOMPARE(verificar::ejecutar({}, e), verificar::kBien);
    // The tabs at both ends make these whole fields: the type, the entry found and its ID.
    QVERIFY2(out.str().find("\tsin_autor\tAbies alba Mill.\t201\t") != std::string::npos,
        out.str().c_str());

    // A new input is needed because the first run has read the other to its end. The output
    // streams are shared and still hold the first run's text, so only the status is compared
    // below.
    std::istringstream in2("Abies alba\n");
    // The same database without its password has to fail; this shows that the first run opened it
    // through the password given.
    verificar::Entorno sin{in2, out, err,
        {fixture("sample-password.mdb"), QString(), QStringLiteral("/carpeta"),
            fixture("sample-password.mdb")},
        false};
    QCOMPARE(verificar::ejecutar({}, sin), verificar::kSinBase);
}

// Nothing is written but the output: the database, its time and its folder
// stay as they were, and standard error stays empty.
void TestVerificar::soloSalidaYErrores()
{
    QTemporaryDir dir;
    // A copy in a folder of its own, so the listing below holds nothing else that could change
    // during the run.
    const QString base = dir.filePath("Tavrolin.mdb");
    QVERIFY(QFile::copy(fixture("sample.mdb"), base));
    const QByteArray hash = testsupport::sha256(base);
    // Taken after the copy is made and before the run; the hash alone would miss a file rewritten
    // with the same bytes.
    const QDateTime hora = QFileInfo(base).lastModified();
    // Hidden entries are included, so a lock or temporary file left beside the database would
    // show. One that is made and removed during the run would not.
    const QStringList antes = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);

    // One name found without authorship, one misspelt and one not found, so the three kinds of
    // search all run against the copy.
    const Corrida c = correr({"--base", base}, "Abies alba\nQuercus robus\nnada\n");
    QCOMPARE(c.estado, verificar::kBien);
    QCOMPARE(QString::fromStdString(c.errores), QString());
    QCOMPARE(testsupport::sha256(base), hash);
    // A new QFileInfo asks the file system again, where one kept from before could answer from its
    // cache.
    QCOMPARE(QFileInfo(base).lastModified(), hora);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), antes);
}

// On a terminal the bar is drawn on standard error and wiped at the end;
// the output is the same as without it.
void TestVerificar::barraDeProgreso()
{
    const std::string entrada = "Abies alba\nQuercus robus\n";
    // With `progreso` set, correr leaves out "-q", so this run has both the bar and the summary,
    // and the other has neither.
    const Corrida con = correr({}, entrada, true);
    const Corrida sin = correr({}, entrada, false);
    QCOMPARE(con.salida, sin.salida);
    QVERIFY(sin.errores.empty());
    QVERIFY2(con.errores.find("Verificando ") != std::string::npos, con.errores.c_str());
    // The bar is wiped before the summary, the one line left.
    const std::size_t resumen = con.errores.find("orvendal-verificar: 2 filas verificadas: ");
    QVERIFY2(resumen != std::string::npos, con.errores.c_str());
    // Compared up to the end of the text, so nothing may follow the summary. "Abies alba" lacks
    // its author and "Quercus robus" is one edit away: 1 + 1 makes the 2 rows.
    QCOMPARE(con.errores.substr(resumen),
        std::string("orvendal-verificar: 2 filas verificadas: 0 exacto, 1 sin_autor, "
                    "1 aproximado, 0 ninguno, 0 ambiguo\n"));
    // All that was written before the summary: the bar's drawings and the blanks that wipe it.
    const std::string barra = con.errores.substr(0, resumen);
    const std::size_t ultimo = barra.rfind('\r');
    // The last thing before the summary must be a CR, so that the summary starts at the left edge
    // of the line.
    QCOMPARE(ultimo, barra.size() - 1);
    // Between the last two CRs lies the wipe, which must be blanks alone. With CRs at 20 and 60,
    // the text checked starts at 21 and has 39 characters, up to 59.
    const std::size_t penultimo = barra.rfind('\r', ultimo - 1);
    QVERIFY(barra.substr(penultimo + 1, ultimo - penultimo - 1).find_first_not_of(' ')
        == std::string::npos);
}

// This main makes no application object, so ejecutar and the fixtures have to work without one.
QTEST_APPLESS_MAIN(TestVerificar)
#include "tst_verificar.moc"
