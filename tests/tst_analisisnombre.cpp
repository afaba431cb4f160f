// How the checker reads a scientific name into its parts (genus, subgenus,
// epithets and their rank markers, hybrid signs, qualifier, authorship), and
// how it compares two authorships: a table of name strings as botanists and
// zoologists write them, each with its expected reading.

#include "AnalisisNombre.h"
#include "Autoria.h"

#include <QtTest>

using verificar::NombreAnalizado;

// Qt Test calls the private slots by name: a slot ending in _data fills a table, and the slot of
// the same name without the ending runs once for each row of it. The two pairs share no state.
class TestAnalisisNombre : public QObject {
    Q_OBJECT

private slots:
    void partes_data();
    void partes();
    void autoria_data();
    void autoria();
};

namespace {
// Empty elements keep their place: {"", "subsp."} joined with "|" gives "|subsp.", and two empty
// ranks give "|". A single empty element and an empty vector both give "", so a joined column
// cannot tell them apart.
QString unir(const std::vector<std::string> &v, const char *entre)
{
    QStringList l;
    for (const std::string &s : v)
        l << QString::fromStdString(s);
    return l.join(QString::fromUtf8(entre));
}

// Compares field by field, including escritos, which no column of the table shows, and the hybrid
// flags one by one, which the table reduces to a single letter. A field added to NombreAnalizado
// has to be added here too, or a value left over from an earlier reading would go unnoticed.
bool igual(const NombreAnalizado &a, const NombreAnalizado &b)
{
    return a.genero == b.genero && a.hibridoGenero == b.hibridoGenero && a.subgenero == b.subgenero
        && a.epitetos == b.epitetos && a.escritos == b.escritos && a.rangos == b.rangos
        && a.hibrido == b.hibrido && a.formula == b.formula && a.calificador == b.calificador
        && a.autoria == b.autoria;
}
} // namespace

// genero: the genus folded; epitetos: folded, blank between; rangos: one per
// epithet, "|" between ("" for none); hibrido: "g" for a hybrid genus, "e"
// for a hybrid epithet, "f" for a formula; autoria: as written.
void TestAnalisisNombre::partes_data()
{
    // The order of the columns must be the order in which fila streams its values. Qt Test checks
    // only the type of each value, and all eight are QString, so two swapped columns would raise
    // no complaint here.
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("genero");
    QTest::addColumn<QString>("subgenero");
    QTest::addColumn<QString>("epitetos");
    QTest::addColumn<QString>("rangos");
    QTest::addColumn<QString>("hibrido");
    QTest::addColumn<QString>("calificador");
    QTest::addColumn<QString>("autoria");

    // The name doubles as the row's tag, so a failure is reported under the very string that was
    // read.
    const auto fila = [](const char *n, const char *g, const char *sg, const char *e, const char *r,
                          const char *h, const char *c, const char *a) {
        QTest::newRow(n) << QString::fromUtf8(n) << QString::fromUtf8(g) << QString::fromUtf8(sg)
                         << QString::fromUtf8(e) << QString::fromUtf8(r) << QString::fromUtf8(h)
                         << QString::fromUtf8(c) << QString::fromUtf8(a);
    };
    // Rank markers in every spelling, written back in one form.
    fila("Pinus nigra subspec. laricio", "pinus", "", "nigra laricio", "|subsp.", "", "", "");
    fila("Pinus nigra subsp. laricio (Poir.) Maire", "pinus", "", "nigra laricio", "|subsp.", "",
        "", "(Poir.) Maire");
    // The marker is recognised without its dot as well, and still comes out as "subsp.".
    fila("Pinus nigra ssp laricio", "pinus", "", "nigra laricio", "|subsp.", "", "", "");
    fila("Pinus nigra fm. laricio", "pinus", "", "nigra laricio", "|f.", "", "", "");
    fila("Pinus nigra form. laricio", "pinus", "", "nigra laricio", "|f.", "", "", "");
    fila("Pinus nigra fo laricio", "pinus", "", "nigra laricio", "|f.", "", "", "");
    fila("Pinus nigra forma laricio", "pinus", "", "nigra laricio", "|f.", "", "", "");
    fila("Pinus nigra variety laricio", "pinus", "", "nigra laricio", "|var.", "", "", "");
    // With no marker the second epithet still gets a rank, an empty one, so the two joined ranks
    // give "|" and not "".
    fila("Pinus nigra laricio", "pinus", "", "nigra laricio", "|", "", "", "");
    fila("Quercus ilex ballota", "quercus", "", "ilex ballota", "|", "", "", "");
    // Only the author after the last epithet is kept as the authorship; the "L." of the species is
    // passed over.
    fila("Quercus ilex L. subsp. ballota (Desf.) Samp.", "quercus", "", "ilex ballota", "|subsp.",
        "", "", "(Desf.) Samp.");
    // The "e" comes from the sign before the first epithet, while the notho- marker stays in the
    // rank of the second.
    fila("Mentha ×piperita nothosubsp. citrata (Ehrh.) Briq.", "mentha", "", "piperita citrata",
        "|nothosubsp.", "e", "", "(Ehrh.) Briq.");
    fila("Brassica oleracea convar. capitata L.", "brassica", "", "oleracea capitata", "|convar.",
        "", "", "L.");
    fila("Hieracium murorum prol. sylvularum", "hieracium", "", "murorum sylvularum", "|prol.", "",
        "", "");
    fila("Rosa canina subvar. dumalis", "rosa", "", "canina dumalis", "|subvar.", "", "", "");
    fila("Acer campestre subf. tomentosum", "acer", "", "campestre tomentosum", "|subf.", "", "",
        "");
    fila("Taraxacum officinale agamosp. alpinum", "taraxacum", "", "officinale alpinum",
        "|agamosp.", "", "", "");
    // Here the marker follows the genus directly, so it is the rank of the first epithet and no
    // "|" comes before it. The capitalised name after it is read as an epithet and folded to lower
    // case.
    fila("Quercus sect. Lobatae Loudon", "quercus", "", "lobatae", "sect.", "", "", "Loudon");
    // A subgenus given with a marker goes into the epithets; the subgenus column is filled from
    // parentheses, as in the Carabus row below.
    fila("Carex subgen. Vignea", "carex", "", "vignea", "subg.", "", "", "");
    fila("Euphorbia ser. Esulae", "euphorbia", "", "esulae", "ser.", "", "", "");
    fila("Ficus nothosect. Sycocarpus", "ficus", "", "sycocarpus", "nothosect.", "", "", "");
    // No blank is needed after the marker's dot: "var.aurantiaca" is split into a rank and an
    // epithet.
    fila("Antirrhinum var.aurantiaca", "antirrhinum", "", "aurantiaca", "var.", "", "", "");
    fila("Rhodolirium dendrobii(H.C. Burnett)", "rhodolirium", "", "dendrobii", "", "", "",
        "(H.C. Burnett)");
    // Filius, "ex", "in", "&", years, particles: all authorship.
    fila("Malvastrum pringlei Baker f. ex B.L.Rob.", "malvastrum", "", "pringlei", "", "", "",
        "Baker f. ex B.L.Rob.");
    // The same "f." that marks a forma before an epithet belongs to the author here, since no
    // epithet follows it.
    fila("Podocarpus nubigenus L. f.", "podocarpus", "", "nubigenus", "", "", "", "L. f.");
    fila("Dendrobium kingianum Bidwill ex Lindl. in Bot. Reg.", "dendrobium", "", "kingianum", "",
        "", "", "Bidwill ex Lindl. in Bot. Reg.");
    fila("Abies religiosa (Kunth) Schltdl. & Cham.", "abies", "", "religiosa", "", "", "",
        "(Kunth) Schltdl. & Cham.");
    // A lower-case word after the epithet would be a second epithet, as "laricio" is without its
    // marker, so particles like "de" have to be told apart from epithets.
    fila("Quercus robur de Candolle", "quercus", "", "robur", "", "", "", "de Candolle");
    fila("Tulipa sylvestris van der Hoeven", "tulipa", "", "sylvestris", "", "", "",
        "van der Hoeven");
    fila("Cytisus scoparius d'Urv.", "cytisus", "", "scoparius", "", "", "", "d'Urv.");
    fila("Salix alba ten Hoeve et al.", "salix", "", "alba", "", "", "", "ten Hoeve et al.");
    fila("Ephedra fragilis delle Chiaje", "ephedra", "", "fragilis", "", "", "", "delle Chiaje");
    fila("Carabus (Tanaocarabus) hendrichsi Bolívar y Pieltain, Rotger & Coronado 1959", "carabus",
        "tanaocarabus", "hendrichsi", "", "", "", "Bolívar y Pieltain, Rotger & Coronado 1959");
    fila("Parus major Linnaeus, 1758", "parus", "", "major", "", "", "", "Linnaeus, 1758");
    // An apostrophe inside the word stays in the epithet, whereas the "d'" of "d'Urv." above opens
    // the authorship.
    fila("Anolis o'donelli Smith", "anolis", "", "o'donelli", "", "", "", "Smith");
    // Hybrids: × or x or X, glued or apart; formulae.
    fila("Quercus × hispanica Lam.", "quercus", "", "hispanica", "", "e", "", "Lam.");
    fila("Quercus X hispanica", "quercus", "", "hispanica", "", "e", "", "");
    fila("Quercus x hispanica", "quercus", "", "hispanica", "", "e", "", "");
    fila("Quercus ×hispanica", "quercus", "", "hispanica", "", "e", "", "");
    fila("×Cupressocyparis leylandii (A.B.Jacks. & Dallim.) Dallim.", "cupressocyparis", "",
        "leylandii", "", "g", "", "(A.B.Jacks. & Dallim.) Dallim.");
    fila("x Cupressocyparis leylandii", "cupressocyparis", "", "leylandii", "", "g", "", "");
    // Of a formula only the first parent fills the parts: "gallica" must not turn up as a second
    // epithet.
    fila("Rosa canina × gallica", "rosa", "", "canina", "", "f", "", "");
    // The "L." is the one written before the sign, the first parent's.
    fila("Rosa canina L. × Rosa gallica L.", "rosa", "", "canina", "", "f", "", "L.");
    // The diaeresis and the ligatures as the codes transliterate them.
    fila("Isoëtes histrix Bory", "isoetes", "", "histrix", "", "", "", "Bory");
    fila("Cæsalpinia pulcherrima", "caesalpinia", "", "pulcherrima", "", "", "", "");
    fila("Œnothera biennis", "oenothera", "", "biennis", "", "", "", "");
    // Qualifiers of open nomenclature, taken out.
    fila("Abturia cf. alabamensis", "abturia", "", "alabamensis", "", "", "cf.", "");
    fila("Abturia cf alabamensis", "abturia", "", "alabamensis", "", "", "cf.", "");
    fila("Quercus aff. ilex", "quercus", "", "ilex", "", "", "aff.", "");
    fila("Quercus sp.", "quercus", "", "", "", "", "sp.", "");
    fila("Quercus spp.", "quercus", "", "", "", "", "spp.", "");
    fila("Quercus sp. nov.", "quercus", "", "", "", "", "sp. nov.", "");
    fila("Rubus fruticosus agg.", "rubus", "", "fruticosus", "", "", "agg.", "");
    // The qualifier is taken out from behind the author too, which leaves "L." alone as the
    // authorship.
    fila("Rubus fruticosus L. s.l.", "rubus", "", "fruticosus", "", "", "s.l.", "L.");
    fila("Rubus fruticosus s. str.", "rubus", "", "fruticosus", "", "", "s.str.", "");
    fila("Quercus ilex cf. ballota", "quercus", "", "ilex ballota", "|", "", "cf.", "");
    // Capitals, blanks, nothing to read.
    fila("QUERCUS ROBUR L.", "quercus", "", "robur", "", "", "", "L.");
    // Lower case only in the second eight bytes, or only in the last few:
    // not a name written wholly in capitals.
    fila("QUERCUS ILEX Lam.", "quercus", "", "", "", "", "", "ILEX Lam.");
    // As the string is not all capitals, "ILEX" is a capitalised word like any author's name: it
    // opens the authorship and no epithet is read.
    fila("QUERCUS ILEX LAMARCK ex", "quercus", "", "", "", "", "", "ILEX LAMARCK ex");
    // A long s folds to s inside a marker; no marker begins with one.
    fila("Pinus nigra sſp. laricio", "pinus", "", "nigra laricio", "|subsp.", "", "", "");
    fila("Pinus nigra ſſp. laricio", "pinus", "", "nigra", "", "", "", "ſſp. laricio");
    // No-break spaces count as blanks, runs of blanks count as one, and those at either end are
    // dropped.
    fila("  Abies\u00a0\u00a0alba   Mill. ", "abies", "", "alba", "", "", "", "Mill.");
    fila("Quercus", "quercus", "", "", "", "", "", "");
    // Without a genus at the start nothing is read, not even the authorship.
    fila("(L.) Gaertn.", "", "", "", "", "", "", "");
}

void TestAnalisisNombre::partes()
{
    QFETCH(QString, nombre);
    const NombreAnalizado a = verificar::analizarNombre(nombre.toStdString());
    QTEST(QString::fromStdString(a.genero), "genero");
    QTEST(QString::fromStdString(a.subgenero), "subgenero");
    QTEST(unir(a.epitetos, " "), "epitetos");
    QTEST(unir(a.rangos, "|"), "rangos");
    // The first sign that applies gives the letter, in the order genus, epithet, formula, so a
    // name with several of them would show only one.
    const QString hibrido = a.hibridoGenero ? "g" : a.hibrido ? "e" : !a.formula.empty() ? "f" : "";
    QTEST(hibrido, "hibrido");
    QTEST(QString::fromStdString(a.calificador), "calificador");
    QTEST(QString::fromStdString(a.autoria), "autoria");
    // Read again into an object that holds another reading (every part
    // set, then the rows before this one): the same reading.
    static NombreAnalizado usado = verificar::analizarNombre(
        "cf. \xC3\x97Rosa (Rhodopsis) canina var. alba L. \xC3\x97 gallica");
    // Reading in place has to reset every part. The row "Quercus" runs after "Abies alba Mill.",
    // for instance, and must keep neither "alba" nor "Mill.".
    verificar::analizarNombre(nombre.toStdString(), usado);
    QVERIFY(igual(usado, a));
}

// acuerdo: -1 nothing to compare, 0 disagree, 1 an author shared, 2 the
// name's authors agree but not the parentheses, 3 agree.
void TestAnalisisNombre::autoria_data()
{
    QTest::addColumn<QString>("escrita");
    QTest::addColumn<QString>("entrada");
    QTest::addColumn<int>("acuerdo");
    QTest::newRow("iguales") << "(Desf.) Samp."
                             << "(Desf.) Samp." << 3;
    // Case, blanks and dots make no difference when the names are otherwise the same.
    QTest::newRow("sin blancos ni puntos ni caso") << "(desf) samp"
                                                   << "( Desf. ) Samp." << 3;
    QTest::newRow("abreviatura del nombre entero") << "Bonpl."
                                                   << "Bonpland" << 3;
    // "L" does begin "Lam", but both are abbreviations, and two different abbreviations count as
    // two authors.
    QTest::newRow("dos abreviaturas distintas") << "L."
                                                << "Lam." << 0;
    // The dot is what makes a word an abbreviation: "Bonpl." may stand for "Bonpland", but "Lam"
    // without one is a whole name.
    QTest::newRow("sin abreviar no es prefijo") << "Lam"
                                                << "Lamarck" << 0;
    QTest::newRow("años fuera") << "Linnaeus, 1758"
                                << "Linnaeus" << 3;
    QTest::newRow("tras ex cuenta el último") << "Drake"
                                              << "Hook. f. ex Drake" << 3;
    // The author before "ex" is only a shared one, so this gives 1, where "Drake" in the row above
    // gives 3.
    QTest::newRow("el de antes de ex, menos") << "Hook. f."
                                              << "Hook. f. ex Drake" << 1;
    QTest::newRow("paréntesis que no acuerdan") << "(Desf.) Samp."
                                                << "(Lam.) Samp." << 2;
    // Parentheses present on one side only count like parentheses that differ: 2, not 3.
    QTest::newRow("paréntesis en uno solo") << "Samp."
                                            << "(Desf.) Samp." << 2;
    // "Desf." stands inside the parentheses on one side and outside on the other, so it is shared
    // without the name's own authors agreeing.
    QTest::newRow("solo el del paréntesis") << "(Desf.) Samp."
                                            << "Desf." << 1;
    QTest::newRow("otros autores") << "Mill."
                                   << "L." << 0;
    QTest::newRow("& y et") << "Humb. et Bonpl."
                            << "Humb. & Bonpland" << 3;
    QTest::newRow("acentos") << "Bolivar y Pieltain"
                             << "Bolívar y Pieltain" << 3;
    // An empty side gives -1 and not 0, which keeps a missing author apart from a disagreement.
    QTest::newRow("nada escrito") << ""
                                  << "L." << -1;
    QTest::newRow("la lista sin autor") << "L."
                                        << "" << -1;
}

void TestAnalisisNombre::autoria()
{
    QFETCH(QString, escrita);
    QFETCH(QString, entrada);
    QFETCH(int, acuerdo);
    // Both strings go through the same reader before they are compared, the written one first, as
    // in the columns.
    QCOMPARE(verificar::acuerdoAutoria(verificar::leerAutoria(escrita.toStdString()),
                 verificar::leerAutoria(entrada.toStdString())),
        acuerdo);
}

QTEST_APPLESS_MAIN(TestAnalisisNombre)
#include "tst_analisisnombre.moc"
