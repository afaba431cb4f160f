// How the batch checker compares names: the name without its authorship,
// case as the completion folds it, the edit distance, and the index that
// finds exact, author-free and misspelt names without scanning the list.

#include "Distancia.h"
#include "FormasNombre.h"
#include "IndiceNombres.h"
#include "ListaNombres.h"
#include "completion/CompletionIndex.h"

#include <QtTest>

using verificar::IndiceNombres;
using verificar::ListaNombres;
namespace formas = verificar::formas;

// Checks name matching from the bottom up: the folded and author-free forms of a name, the bounded
// edit distance, and then the index that combines them. The index tests fill a ListaNombres, pass
// it to construir() and only then call buscar(), which returns the step that matched, row numbers
// into the list and a distance. Two counters of the index, comparaciones() and
// vecindadConstruida(), let the tests check how much work a search did as well as what it found.
class TestVerificarIndice : public QObject {
    Q_OBJECT

private slots:
    void sinAutor_data();
    void sinAutor();
    void blancosYCaso();
    void plegadoComoLaCompletacion_data();
    void plegadoComoLaCompletacion();
    void distancia_data();
    void distancia();
    void pasos_data();
    void pasos();
    void generoPrimero();
    void sinRecorrerLaLista();
};

namespace {
// With the parenthesis this is a call and not the u8 literal prefix, whose char8_t text would not
// convert to std::string in C++20.
std::string u8(const char *s)
{
    return std::string(s);
}

// IDs start at 1 and rows at 0, so the name in row n has ID n + 1. pasos() compares IDs,
// generoPrimero() rows.
ListaNombres lista(std::initializer_list<const char *> nombres)
{
    ListaNombres l;
    std::int32_t id = 1;
    for (const char *n : nombres)
        l.anadir(n, id++);
    return l;
}
} // namespace

void TestVerificarIndice::sinAutor_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("forma");
    // Counts the letters of the name words alone: blanks, hyphens, the hybrid sign and rank words
    // are left out. "abies alba var. acutifolia" gives 5 + 4 + 10 = 19. In pasos_data() this size
    // decides how many edits are allowed.
    QTest::addColumn<int>("letras");

    QTest::newRow("autor abreviado") << "Abies alba Mill."
                                     << "abies alba" << 9;
    QTest::newRow("sin autor") << "Abies alba"
                               << "abies alba" << 9;
    QTest::newRow("paréntesis y &") << "Abies religiosa (Kunth) Schltdl. & Cham."
                                    << "abies religiosa" << 14;
    QTest::newRow("ex") << "Cedrus atlantica (Endl.) Manetti ex Carrière"
                        << "cedrus atlantica" << 15;
    // The author in the middle is dropped but the reading goes on, since a rank and its epithet
    // may still follow.
    QTest::newRow("var. tras autor") << "Abies alba Mill. var. acutifolia Turrill"
                                     << "abies alba var. acutifolia" << 19;
    // Spellings of a rank are brought to one form, here "ssp" to "subsp.", so that they compare as
    // equal text.
    QTest::newRow("ssp sin punto") << "Abies alba ssp apennina"
                                   << "abies alba subsp. apennina" << 17;
    QTest::newRow("forma") << "Abies alba forma nana"
                           << "abies alba f. nana" << 13;
    // With no epithet after it, "f." belongs to the author and is dropped with it; in the row
    // above, "forma nana" is a rank and stays.
    QTest::newRow("f. de autor") << "Podocarpus nubigenus L. f."
                                 << "podocarpus nubigenus" << 19;
    // The loose sign, the attached one and the letter x must all give the same form, with the sign
    // joined to the epithet.
    QTest::newRow("híbrido suelto") << "Quercus × hispanica Lam."
                                    << "quercus ×hispanica" << 16;
    QTest::newRow("híbrido pegado") << "Quercus ×hispanica"
                                    << "quercus ×hispanica" << 16;
    QTest::newRow("híbrido con x") << "Quercus x hispanica"
                                   << "quercus ×hispanica" << 16;
    QTest::newRow("género híbrido pegado")
        << "×Cupressocyparis leylandii (A.B.Jacks. & Dallim.) Dallim."
        << "×cupressocyparis leylandii" << 24;
    QTest::newRow("género híbrido suelto") << "× Cupressocyparis leylandii"
                                           << "×cupressocyparis leylandii" << 24;
    QTest::newRow("género híbrido con x") << "x Cupressocyparis leylandii"
                                          << "×cupressocyparis leylandii" << 24;
    QTest::newRow("sp.") << "Quercus sp."
                         << "quercus sp." << 7;
    QTest::newRow("guion") << "Capsella bursa-pastoris (L.) Medik."
                           << "capsella bursa-pastoris" << 21;
    // Capitals alone cannot mark an author here: ROBUR has to stay as the epithet and "L." has to
    // go.
    QTest::newRow("todo en mayúsculas") << "QUERCUS ROBUR L."
                                        << "quercus robur" << 12;
    // A small letter alone does not make an epithet either: "de" starts the author's name.
    QTest::newRow("autor en minúscula no es epíteto") << "Quercus robur de Candolle"
                                                      << "quercus robur" << 12;
    QTest::newRow("solo género") << "Quercus"
                                 << "quercus" << 7;
    // A name that starts with an author has no genus, and the whole form is empty rather than a
    // guess from what follows.
    QTest::newRow("sin género") << "(L.) Gaertn."
                                << "" << 0;
    QTest::newRow("vacío") << "   "
                           << "" << 0;
}

void TestVerificarIndice::sinAutor()
{
    QFETCH(QString, nombre);
    QFETCH(QString, forma);
    QFETCH(int, letras);
    const verificar::NombreSinAutor f = formas::sinAutor(nombre.toStdString());
    QCOMPARE(QString::fromStdString(f.texto), forma);
    if (!forma.isEmpty()) {
        QCOMPARE(f.letras, letras);
        // The genus is the first word of the form and keeps its hybrid sign, as in
        // "×cupressocyparis".
        QCOMPARE(QString::fromStdString(std::string(f.genero())), forma.section(u' ', 0, 0));
    }
}

void TestVerificarIndice::blancosYCaso()
{
    // No-break spaces count as blanks like tabs and line ends: runs become one space and the ends
    // are trimmed. Case and punctuation are kept at this stage.
    QCOMPARE(formas::normalizarBlancos(u8(" \t Abies\u00a0\u00a0 alba  Mill. \r\n")),
        u8("Abies alba Mill."));
    // Bytes that are not UTF-8 come out as U+FFFD, a real U+FFFD as itself:
    // never the bad bytes themselves.
    QCOMPARE(formas::normalizarBlancos(std::string("Abies \xE2\x82  alba \xEF\xBF\xBD")),
        u8("Abies \uFFFD alba \uFFFD"));
    QCOMPARE(formas::claveExacta(u8("ABIES  alba")), formas::claveExacta(u8("abies alba")));
    // Case is folded but accents are not, so a missing diaeresis is left to the distance.
    QVERIFY(formas::claveExacta(u8("Isoëtes")) != formas::claveExacta(u8("Isoetes")));
    QCOMPARE(formas::claveExacta(u8("ISOËTES")), formas::claveExacta(u8("isoëtes")));
}

// Two texts fold to the same key exactly when the completion takes one for
// the other.
void TestVerificarIndice::plegadoComoLaCompletacion_data()
{
    // There is no expected value: the completion itself is the reference, so a row states two
    // texts and not whether they are equal.
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::newRow("mayúscula") << "QUERCUS"
                               << "quercus";
    QTest::newRow("acento") << "Éspera"
                            << "éspera";
    QTest::newRow("acento distinto") << "Espera"
                                     << "éspera";
    QTest::newRow("s larga") << "ſuber"
                             << "suber";
    QTest::newRow("eszett") << "ß"
                            << "ss";
    QTest::newRow("sigma final") << "Σας"
                                 << "σασ";
    QTest::newRow("kelvin") << "\u212a"
                            << "k";
    // A capital and small pair beyond U+FFFF, which UTF-16 holds as two units each; folding unit
    // by unit would miss it.
    QTest::newRow("fuera del BMP") << "\U00010400"
                                   << "\U00010428";
}

void TestVerificarIndice::plegadoComoLaCompletacion()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    const std::string ua = a.toStdString(), ub = b.toStdString();
    // Compares two yes-or-no answers, so a pair that both sides tell apart passes as well.
    QCOMPARE(formas::plegar(ua) == formas::plegar(ub), orv::CompletionIndex::compare(ua, ub) == 0);
}

void TestVerificarIndice::distancia_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // The largest distance of interest. Beyond it the result is limite + 1, whatever the real
    // distance.
    QTest::addColumn<int>("limite");
    QTest::addColumn<int>("esperada");
    QTest::newRow("iguales") << "robur"
                             << "robur" << 2 << 0;
    QTest::newRow("sustitución") << "robur"
                                 << "robus" << 2 << 1;
    QTest::newRow("transposición") << "pinea"
                                   << "pinae" << 1 << 1;
    QTest::newRow("inserción") << "engelmanni"
                               << "engelmannii" << 1 << 1;
    // Swap "ca" to "ac", then insert b between them: 2 edits. A method that forbids editing inside
    // a swapped pair would need 3.
    QTest::newRow("transposición y más") << "ca"
                                         << "abc" << 2 << 2;
    QTest::newRow("sobre el límite") << "robur"
                                     << "rugosa" << 2 << 3;
    // The real distance is 4, the letters missing. With limit 2 the answer is 3, which just means
    // "too far".
    QTest::newRow("largo muy distinto") << "ab"
                                        << "abcdef" << 2 << 3;
    QTest::newRow("vacío") << ""
                           << "ab" << 2 << 2;
    // Measured in characters: as UTF-8 bytes, e against the two bytes of ë would cost 2 and pass
    // the limit.
    QTest::newRow("acentos por carácter") << "isoëtes"
                                          << "isoetes" << 1 << 1;
}

void TestVerificarIndice::distancia()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, limite);
    QFETCH(int, esperada);
    // The same object serves both calls, so nothing left from the first may affect the second.
    // Swapping the texts must not change the distance.
    verificar::Distancia d;
    const std::u32string ua = a.toStdU32String(), ub = b.toStdU32String();
    QCOMPARE(d.calcular(ua, ub, limite), esperada);
    QCOMPARE(d.calcular(ub, ua, limite), esperada);
}

// Which step finds a name, and which entries. The list:
//   1 Abies alba Mill.        2 Abies alba L.          3 Pinus pinea L.
//   4 Pinus pinaster Aiton    5 Robinia pseudoacacia L. 6 Robinia pseudo-acacia L.
//   7 Quercus ilex L.         8 abies  alba mill.
void TestVerificarIndice::pasos_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<int>("paso");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("distancia");
    using P = IndiceNombres::Paso;
    // The steps are stored as int because the data column is declared as int.
    const auto p = [](P x) { return static_cast<int>(x); };

    QTest::newRow("exacto, y el mismo texto con otros blancos y letras")
        << "ABIES ALBA MILL." << p(P::Exacto) << QList<int>{1, 8} << 0;
    // Without its author this name would also match 1 and 8; the exact step ends the search with
    // entry 2 alone.
    QTest::newRow("exacto antes que sin autor")
        << "Abies alba L." << p(P::Exacto) << QList<int>{2} << 0;
    QTest::newRow("sin autor: todos los autores")
        << "Abies alba Lam." << p(P::SinAutor) << QList<int>{1, 2, 8} << 0;
    QTest::newRow("transposición, 10 letras")
        << "Pinus pinae" << p(P::Aproximado) << QList<int>{3} << 1;
    QTest::newRow("sustitución, 10 letras")
        << "Pinus pinex" << p(P::Aproximado) << QList<int>{3} << 1;
    // Two letters differ from "pinea" and the name has 5 + 5 = 10 letters, for which one edit is
    // the most allowed.
    QTest::newRow("10 letras: 2 es demasiado")
        << "Pinus pxnxa" << p(P::Ninguno) << QList<int>{} << 0;
    // 7 + 4 = 11 letters allow two edits: x for l and z for x turn "ilex" into "ixez".
    QTest::newRow("11 letras: hasta 2") << "Quercus ixez" << p(P::Aproximado) << QList<int>{7} << 2;
    // One edit from both spellings: drop the extra o for entry 5, or change it into the hyphen for
    // entry 6. Both are returned.
    QTest::newRow("empate") << "Robinia pseudooacacia" << p(P::Aproximado) << QList<int>{5, 6} << 1;
    QTest::newRow("el más cercano") << "Pinus pinastre" << p(P::Aproximado) << QList<int>{4} << 1;
    QTest::newRow("género mal escrito") << "Pinnus pinea" << p(P::Aproximado) << QList<int>{3} << 1;
    // The edits of genus and epithet add up, 1 + 1 = 2, and share the limit of the whole name.
    QTest::newRow("género y epíteto mal escritos")
        << "Pinnus pineaa" << p(P::Aproximado) << QList<int>{3} << 2;
    QTest::newRow("nada cerca") << "Fagus sylvatica" << p(P::Ninguno) << QList<int>{} << 0;
    QTest::newRow("vacío") << "" << p(P::Ninguno) << QList<int>{} << 0;
}

void TestVerificarIndice::pasos()
{
    QFETCH(QString, nombre);
    QFETCH(int, paso);
    QFETCH(QList<int>, ids);
    QFETCH(int, distancia);
    const ListaNombres l = lista({"Abies alba Mill.", "Abies alba L.", "Pinus pinea L.",
        "Pinus pinaster Aiton", "Robinia pseudoacacia L.", "Robinia pseudo-acacia L.",
        "Quercus ilex L.", "abies  alba mill."});
    IndiceNombres indice;
    indice.construir(l);
    const IndiceNombres::Resultado r = indice.buscar(nombre.toStdString());
    QCOMPARE(static_cast<int>(r.paso), paso);
    QList<int> encontrados;
    // The result holds row numbers, which the list turns into IDs. Their order is checked too:
    // ascending by row.
    for (const std::uint32_t f : r.filas)
        encontrados << l.id(f);
    QCOMPARE(encontrados, ids);
    // The other steps have no meaningful distance; the 0 in their data rows is a filler.
    if (r.paso == IndiceNombres::Paso::Aproximado)
        QCOMPARE(r.distancia, distancia);
}

// An entry of the written genus wins over a closer one of a genus that is
// one letter away; only when the genus has nothing close enough are the
// other genera tried.
void TestVerificarIndice::generoPrimero()
{
    // For "Pinus pinaster", row 0 is one inserted e away and row 1 is one genus letter away. On
    // distance alone they would tie at 1, as in "empate", yet row 0 must come back by itself.
    const ListaNombres l = lista({"Pinus pineaster L.", "Pinos pinaster L.", "Pinos pinnea L."});
    IndiceNombres indice;
    indice.construir(l);

    IndiceNombres::Resultado r = indice.buscar("Pinus pinaster");
    QCOMPARE(r.filas, std::vector<std::uint32_t>{0});
    QCOMPARE(r.distancia, 1);
    // The lookup of nearby genera is not built until a search needs it; this one was settled
    // within its own genus.
    QVERIFY(!indice.vecindadConstruida());

    r = indice.buscar("Pinus pinnea"); // nothing in Pinus within 2
    QCOMPARE(r.filas, std::vector<std::uint32_t>{2});
    // One edit in the genus, pinos for pinus, plus none in the epithet.
    QCOMPARE(r.distancia, 1 + 0);
    QVERIFY(indice.vecindadConstruida());
}

// A misspelt name is compared with the entries of its genus and with the
// genera near it, not with the whole list.
void TestVerificarIndice::sinRecorrerLaLista()
{
    ListaNombres l;
    std::int32_t id = 0;
    const char *silabas[] = {"ba", "ce", "di", "fo", "gu", "la", "me", "ni", "po", "ru"};
    // Gives 10 × 10 genera with 100 species each, 10,000 names in all.
    for (const char *a : silabas)
        for (const char *b : silabas)
            for (const char *c : silabas)
                for (const char *d : silabas)
                    l.anadir(std::string("Gen") + a + b + " sp" + c + d + "ensis L.", ++id);
    IndiceNombres indice;
    indice.construir(l);
    // One letter off, y for i. Other species such as "spnifoensis" are 2 away and within the
    // limit, so the single result also shows that the closest wins.
    const IndiceNombres::Resultado r = indice.buscar("Genbace spdifoensys");
    QCOMPARE(r.filas.size(), std::size_t{1});
    QCOMPARE(std::string(l.nombre(r.filas[0])), std::string("Genbace spdifoensis L."));
    // The bound is 10,000 / 20 = 500 comparisons, which leaves room for the 100 entries of the
    // genus but not for a pass over the list.
    QVERIFY2(indice.comparaciones() < l.size() / 20,
        qPrintable(QString::number(indice.comparaciones())));
    // The doubled c is in the genus, so this search has to go through the nearby genera, and it
    // must stay under the same bound.
    const IndiceNombres::Resultado g = indice.buscar("Genbacce spdifoensis");
    QCOMPARE(g.filas.size(), std::size_t{1});
    QVERIFY2(indice.comparaciones() < l.size() / 20,
        qPrintable(QString::number(indice.comparaciones())));
}

QTEST_APPLESS_MAIN(TestVerificarIndice)
#include "tst_verificarindice.moc"
