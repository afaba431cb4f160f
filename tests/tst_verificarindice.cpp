// How the batch checker compares names: the name's key (its words without
// authorship), case as the completion folds it, the edit distance, and the
// index that finds exact, author-free and misspelt names without scanning
// the list, bounded whatever the length of the words.

#include "AnalisisNombre.h"
#include "Distancia.h"
#include "FormasNombre.h"
#include "IndiceNombres.h"
#include "ListaNombres.h"
#include "completion/CompletionIndex.h"

#include <QtTest>

using verificar::IndiceNombres;
using verificar::ListaNombres;
namespace formas = verificar::formas;

// Checks the name comparison from the bottom up. Parsing and folding come first, then Distancia on
// its own, and last IndiceNombres over small hand-made lists and large generated ones. The index
// tests share one path: fill a ListaNombres, call construir() on it, then buscar() with a written
// name, and look at the rows, the step and the distance of the result. No state passes from one
// slot to another, so each builds its own list and index. Generated words come from fixed
// sequences, so a failure repeats on the next run.
class TestVerificarIndice : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls the slot ending in _data first, then runs the slot of the same name once for
    // each row it added. The pairing is by name alone, so both must be renamed together.
    void clave_data();
    void clave();
    void blancosYCaso();
    void plegadoComoLaCompletacion_data();
    void plegadoComoLaCompletacion();
    void distancia_data();
    void distancia();
    void pasos_data();
    void pasos();
    void generoPrimero();
    void sinRecorrerLaLista();
    void palabrasLargas_data();
    void palabrasLargas();
    void variosHilos();
    void tope();
};

namespace {
// Followed by a parenthesis, u8 is a call to this function and not the literal prefix. The
// literals therefore stay const char, which builds a std::string; from C++20 a prefixed literal
// would be char8_t and would not.
std::string u8(const char *s)
{
    return std::string(s);
}

// Ids start at 1 and follow the order of the arguments, while the index answers with rows counted
// from 0. The third name is row 2 and id 3, and the expected values below depend on that
// difference.
ListaNombres lista(std::initializer_list<const char *> nombres)
{
    ListaNombres l;
    std::int32_t id = 1;
    for (const char *n : nombres)
        l.anadir(n, id++);
    return l;
}
} // namespace

// The key a name is found by: genus and epithets, folded for names, with
// neither rank markers nor hybrid signs nor authorship.
void TestVerificarIndice::clave_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("clave");
    // Letters are counted on the folded key, without spaces or hyphens: "capsella bursa-pastoris"
    // has 8 + 5 + 8 = 21, and "cæsia" counts as the six of "caesia".
    QTest::addColumn<int>("letras");

    QTest::newRow("autor abreviado") << "Abies alba Mill."
                                     << "abies alba" << 9;
    QTest::newRow("sin autor") << "Abies alba"
                               << "abies alba" << 9;
    QTest::newRow("paréntesis y &") << "Abies religiosa (Kunth) Schltdl. & Cham."
                                    << "abies religiosa" << 14;
    QTest::newRow("ex") << "Cedrus atlantica (Endl.) Manetti ex Carrière"
                        << "cedrus atlantica" << 15;
    // The epithet after a rank marker belongs to the key even when an author stands before the
    // marker: "Mill." is skipped and "acutifolia" kept, which gives 5 + 4 + 10 = 19 letters.
    QTest::newRow("var. tras autor") << "Abies alba Mill. var. acutifolia Turrill"
                                     << "abies alba acutifolia" << 19;
    QTest::newRow("ssp sin punto") << "Abies alba ssp apennina"
                                   << "abies alba apennina" << 17;
    QTest::newRow("forma") << "Abies alba forma nana"
                           << "abies alba nana" << 13;
    // Here "f." closes the authorship and no epithet follows it, so it must not be taken for the
    // rank marker of a form.
    QTest::newRow("f. de autor") << "Podocarpus nubigenus L. f."
                                 << "podocarpus nubigenus" << 19;
    QTest::newRow("híbrido suelto") << "Quercus × hispanica Lam."
                                    << "quercus hispanica" << 16;
    QTest::newRow("híbrido pegado") << "Quercus ×hispanica"
                                    << "quercus hispanica" << 16;
    QTest::newRow("híbrido con x") << "Quercus x hispanica"
                                   << "quercus hispanica" << 16;
    QTest::newRow("género híbrido pegado")
        << "×Cupressocyparis leylandii (A.B.Jacks. & Dallim.) Dallim."
        << "cupressocyparis leylandii" << 24;
    QTest::newRow("género híbrido suelto") << "× Cupressocyparis leylandii"
                                           << "cupressocyparis leylandii" << 24;
    QTest::newRow("género híbrido con x") << "x Cupressocyparis leylandii"
                                          << "cupressocyparis leylandii" << 24;
    QTest::newRow("sp.") << "Quercus sp."
                         << "quercus" << 7;
    QTest::newRow("guion") << "Capsella bursa-pastoris (L.) Medik."
                           << "capsella bursa-pastoris" << 21;
    QTest::newRow("todo en mayúsculas") << "QUERCUS ROBUR L."
                                        << "quercus robur" << 12;
    // A lower-case word after the species may belong to the author. If "de" were taken as an
    // epithet, the key would become "quercus robur de" and miss the listed species.
    QTest::newRow("autor en minúscula no es epíteto") << "Quercus robur de Candolle"
                                                      << "quercus robur" << 12;
    QTest::newRow("solo género") << "Quercus"
                                 << "quercus" << 7;
    QTest::newRow("diéresis y ligadura") << "Isoëtes cæsia"
                                         << "isoetes caesia" << 13;
    QTest::newRow("sin género") << "(L.) Gaertn."
                                << "" << 0;
    QTest::newRow("vacío") << "   "
                           << "" << 0;
}

void TestVerificarIndice::clave()
{
    QFETCH(QString, nombre);
    QFETCH(QString, clave);
    QFETCH(int, letras);
    const verificar::NombreAnalizado a = verificar::analizarNombre(nombre.toStdString());
    // A name without a genus is not valid, and its key is not asked for: an empty string takes its
    // place, which is what the rows "sin género" and "vacío" expect. The letter count and the
    // genus are compared only for rows with a key.
    QCOMPARE(QString::fromStdString(a.valido() ? a.clave() : std::string()), clave);
    if (!clave.isEmpty()) {
        QCOMPARE(a.letras(), letras);
        QCOMPARE(QString::fromStdString(a.genero), clave.section(u' ', 0, 0));
    }
}

void TestVerificarIndice::blancosYCaso()
{
    // No-break spaces count as blanks just as tabs and line ends do: a run of mixed blanks becomes
    // one space, and blanks at either end disappear.
    QCOMPARE(formas::normalizarBlancos(u8(" \t Abies\u00a0\u00a0 alba  Mill. \r\n")),
        u8("Abies alba Mill."));
    // Bytes that are not UTF-8 come out as U+FFFD, a real U+FFFD as itself:
    // never the bad bytes themselves.
    QCOMPARE(formas::normalizarBlancos(std::string("Abies \xE2\x82  alba \xEF\xBF\xBD")),
        u8("Abies \uFFFD alba \uFFFD"));
    // The exact key ignores case and the amount of blank space but keeps accents, so "Isoëtes" and
    // "Isoetes" differ here although the key tested in clave() makes them equal.
    QCOMPARE(formas::claveExacta(u8("ABIES  alba")), formas::claveExacta(u8("abies alba")));
    QVERIFY(formas::claveExacta(u8("Isoëtes")) != formas::claveExacta(u8("Isoetes")));
    QCOMPARE(formas::claveExacta(u8("ISOËTES")), formas::claveExacta(u8("isoëtes")));
}

// Two texts fold to the same key exactly when the completion takes one for
// the other.
void TestVerificarIndice::plegadoComoLaCompletacion_data()
{
    // The rows carry no expected answer. The test only asks that plegar() and the completion
    // agree, so a pair such as "Espera" and "éspera" passes whether both take them as equal or
    // both as different.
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
    QTest::newRow("fuera del BMP") << "\U00010400"
                                   << "\U00010428";
}

void TestVerificarIndice::plegadoComoLaCompletacion()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    const std::string ua = a.toStdString(), ub = b.toStdString();
    QCOMPARE(formas::plegar(ua) == formas::plegar(ub), orv::CompletionIndex::compare(ua, ub) == 0);
}

void TestVerificarIndice::distancia_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // The distance is exact only up to the limit; beyond it the answer is limit + 1. "ab" and
    // "abcdef" are four insertions apart, but with a limit of 2 the expected value is 3.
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
    // This row tells two kinds of transposition apart. "ca" becomes "ac" by a swap and then "abc"
    // by inserting between the swapped letters, 2 edits. An algorithm that never edits a swapped
    // pair again needs 3, which is over the limit.
    QTest::newRow("transposición y más") << "ca"
                                         << "abc" << 2 << 2;
    QTest::newRow("sobre el límite") << "robur"
                                     << "rugosa" << 2 << 3;
    QTest::newRow("largo muy distinto") << "ab"
                                        << "abcdef" << 2 << 3;
    QTest::newRow("vacío") << ""
                           << "ab" << 2 << 2;
    // Distance is counted in characters, not bytes: "ë" takes two bytes in UTF-8 but is one
    // substitution here, because distancia() converts both texts to UTF-32 first.
    QTest::newRow("acentos por carácter") << "isoëtes"
                                          << "isoetes" << 1 << 1;
    // Only the cells near the diagonal are filled: long texts are measured
    // as exactly as short ones.
    const QString largo = QString(u'a').repeated(120) + "bc" + QString(u'd').repeated(120);
    QTest::newRow("largo, transposición") << largo << QString(largo).replace("bc", "cb") << 2 << 1;
    // The first "a" is replaced by "x" and a "y" is inserted after index 200. The two edits lie
    // far apart, and the second shifts the rest of the text one cell off the diagonal.
    QTest::newRow("largo, dos lejos")
        << largo << "x" + largo.mid(1, 200) + "y" + largo.mid(201) << 2 << 2;
    QTest::newRow("largo, sobre el límite") << largo << "xyz" + largo.mid(3) << 2 << 3;
    QTest::newRow("transposición lejos de la diagonal") << "abcdef"
                                                        << "bacdfe" << 2 << 2;
}

void TestVerificarIndice::distancia()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, limite);
    QFETCH(int, esperada);
    // The same object measures both directions and then the endings, so nothing left over from one
    // call may change the next. The distance must also be the same with the arguments exchanged.
    verificar::Distancia d;
    const std::u32string ua = a.toStdU32String(), ub = b.toStdU32String();
    QCOMPARE(d.calcular(ua, ub, limite), esperada);
    QCOMPARE(d.calcular(ub, ua, limite), esperada);
    // The gender endings: one edit for the ending, whatever its letters.
    QCOMPARE(d.calcularEpiteto(U"albus", U"alba", 1), 1);
    // Plain distance would charge more for some of these pairs: "ruber" to "rubrum" takes three
    // edits, and "campestris" to "campestre" two. "albus" to "alta" gives 2, one for the ending
    // and one for "b" against "t".
    QCOMPARE(d.calcularEpiteto(U"album", U"albus", 1), 1);
    QCOMPARE(d.calcularEpiteto(U"campestris", U"campestre", 1), 1);
    QCOMPARE(d.calcularEpiteto(U"ruber", U"rubrum", 1), 1);
    QCOMPARE(d.calcularEpiteto(U"albus", U"alta", 1), 2);
    QCOMPARE(d.genero(U"alba", U"albus", 1), 1);
    // genero() accepts only a change of ending. "alba" and "alta" are one plain substitution
    // apart, yet the answer is 2, past the limit of 1, because their stems differ.
    QCOMPARE(d.genero(U"alba", U"alta", 1), 2);
}

// Which step finds a name, and which entries. The list:
//   1 Abies alba Mill.        2 Abies alba L.          3 Pinus pinea L.
//   4 Pinus pinaster Aiton    5 Robinia pseudoacacia L. 6 Robinia pseudo-acacia L.
//   7 Quercus ilex L.         8 abies  alba mill.       9 Pinus pinaster subsp. escarena Hort.
void TestVerificarIndice::pasos_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<int>("paso");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("distancia");
    using P = IndiceNombres::Paso;
    // The step goes through the table as an int, since the enumeration does not convert by itself;
    // pasos() casts the result in the same way.
    const auto p = [](P x) { return static_cast<int>(x); };

    // Id 8 is the same text as id 1 in other case and with a doubled space, so both share one
    // exact key. Matches come back in list order.
    QTest::newRow("exacto, y el mismo texto con otros blancos y letras")
        << "ABIES ALBA MILL." << p(P::Exacto) << QList<int>{1, 8} << 0;
    QTest::newRow("exacto antes que sin autor")
        << "Abies alba L." << p(P::Exacto) << QList<int>{2} << 0;
    QTest::newRow("sin autor: todos los autores")
        << "Abies alba Lam." << p(P::SinAutor) << QList<int>{1, 2, 8} << 0;
    QTest::newRow("transposición, 5 letras")
        << "Pinus pinae" << p(P::Aproximado) << QList<int>{3} << 1;
    QTest::newRow("sustitución, 5 letras")
        << "Pinus pinex" << p(P::Aproximado) << QList<int>{3} << 1;
    QTest::newRow("5 letras: 2 es demasiado")
        << "Pinus pxnxa" << p(P::Ninguno) << QList<int>{} << 0;
    // The bound depends on the length of the listed epithet, not the written one. "ilex" has 4
    // letters and allows 1 edit, so "ilexx" is found, while "ilexxx" in the next row is 2 edits
    // away and is not.
    QTest::newRow("la cota es la de la lista: 4 letras, 1")
        << "Quercus ilexx" << p(P::Aproximado) << QList<int>{7} << 1;
    QTest::newRow("4 letras: 2 es demasiado aunque lo escrito sea largo")
        << "Quercus ilexxx" << p(P::Ninguno) << QList<int>{} << 0;
    // "pseudacaca" lacks the "o" and the "i" of "pseudoacacia", 2 edits, which its 12 letters
    // allow. "pseudo-acacia" needs the hyphen too, a third edit, so id 6 is left out.
    QTest::newRow("la cota es la de la lista: 12 letras, 2 aunque lo escrito tenga 10")
        << "Robinia pseudacaca" << p(P::Aproximado) << QList<int>{5} << 2;
    QTest::newRow("la primera letra de un epíteto infraespecífico no cambia")
        << "Pinus pinaster subsp. xscarena" << p(P::Parcial) << QList<int>{4} << 0;
    QTest::newRow("12 letras: hasta 2")
        << "Robinia psevdoacacai" << p(P::Aproximado) << QList<int>{5} << 2;
    // Letter by letter "albus" is 2 edits from "alba", too many for a 4-letter epithet. It is
    // found because the change of gender ending costs 1, and every author's entry for the species
    // comes with it.
    QTest::newRow("cambio de género: una edición")
        << "Abies albus" << p(P::Aproximado) << QList<int>{1, 2, 8} << 1;
    QTest::newRow("la primera letra no cambia")
        << "Pinus xinea" << p(P::Ninguno) << QList<int>{} << 0;
    // Dropping one "o" gives "pseudoacacia", and replacing it with a hyphen gives "pseudo-acacia".
    // Both cost 1, so both rows are returned and neither is preferred.
    QTest::newRow("empate") << "Robinia pseudooacacia" << p(P::Aproximado) << QList<int>{5, 6} << 1;
    QTest::newRow("el más cercano") << "Pinus pinastre" << p(P::Aproximado) << QList<int>{4} << 1;
    QTest::newRow("género mal escrito") << "Pinnus pinea" << p(P::Aproximado) << QList<int>{3} << 1;
    // The edits of the genus and of the epithet add up: 1 for "Pinnus" and 1 for "pineaa".
    QTest::newRow("género y epíteto mal escritos")
        << "Pinnus pineaa" << p(P::Aproximado) << QList<int>{3} << 2;
    // When the whole name has no match, the name without its last epithet is looked up and the
    // result is marked as partial, so a caller can tell it from a full match.
    QTest::newRow("palabra de más: parcial")
        << "Pinus pinea laricio" << p(P::Parcial) << QList<int>{3} << 0;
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
        "Quercus ilex L.", "abies  alba mill.", "Pinus pinaster subsp. escarena Hort."});
    IndiceNombres indice;
    indice.construir(l);
    const IndiceNombres::Resultado r = indice.buscar(nombre.toStdString());
    QCOMPARE(static_cast<int>(r.paso), paso);
    QList<int> encontrados;
    // Results hold row numbers; the list turns them into the ids that the table expects.
    for (const std::uint32_t f : r.filas)
        encontrados << l.id(f);
    QCOMPARE(encontrados, ids);
    // Distance is compared for approximate matches only. The 0 given in the other rows is not
    // checked.
    if (r.paso == IndiceNombres::Paso::Aproximado)
        QCOMPARE(r.distancia, distancia);
}

// An entry of the written genus wins over a closer one of a genus that is
// one letter away; only when the genus has nothing close enough are the
// other genera tried.
void TestVerificarIndice::generoPrimero()
{
    const ListaNombres l = lista({"Pinus pineaster L.", "Pinos pinaster L.", "Pinos pinnea L."});
    IndiceNombres indice;
    indice.construir(l);

    // Row 0 is 1 edit away in the epithet, while row 1 has the epithet exactly but another genus.
    // Only row 0 may come back, and the neighbourhood of genera must still be unbuilt. This query
    // has to run before the next one, which causes it to be built.
    IndiceNombres::Resultado r = indice.buscar("Pinus pinaster");
    QCOMPARE(r.filas, std::vector<std::uint32_t>{0});
    QCOMPARE(r.distancia, 1);
    QVERIFY(!indice.vecindadConstruida());

    r = indice.buscar("Pinus pinnea"); // nothing in Pinus within 2
    QCOMPARE(r.filas, std::vector<std::uint32_t>{2});
    QCOMPARE(r.distancia, 1 + 0);
    QVERIFY(indice.vecindadConstruida());
}

// A misspelt name is compared with the entries of its genus and with the
// genera near it, not with the whole list.
void TestVerificarIndice::sinRecorrerLaLista()
{
    ListaNombres l;
    std::int32_t id = 0;
    // Ten syllables in four places give 10,000 names: 100 genera of 100 epithets each. The bound
    // of a twentieth is then 500 comparisons, enough for one genus and some neighbours but far
    // below a full scan.
    const char *silabas[] = {"ba", "ce", "di", "fo", "gu", "la", "me", "ni", "po", "ru"};
    for (const char *a : silabas)
        for (const char *b : silabas)
            for (const char *c : silabas)
                for (const char *d : silabas)
                    l.anadir(std::string("Gen") + a + b + " sp" + c + d + "ensis L.", ++id);
    IndiceNombres indice;
    indice.construir(l);
    const IndiceNombres::Resultado r = indice.buscar("Genbace spdifoensys");
    QCOMPARE(r.filas.size(), std::size_t{1});
    QCOMPARE(std::string(l.nombre(r.filas[0])), std::string("Genbace spdifoensis L."));
    QVERIFY2(r.comparaciones < l.size() / 20, qPrintable(QString::number(r.comparaciones)));
    // Now the genus is misspelt and is not in the list, so the search has to go through nearby
    // genera and still keep to the same bound.
    const IndiceNombres::Resultado g = indice.buscar("Genbacce spdifoensis");
    QCOMPARE(g.filas.size(), std::size_t{1});
    QVERIFY2(g.comparaciones < l.size() / 20, qPrintable(QString::number(g.comparaciones)));
}

namespace {
// `n` letters drawn from `letras` by a fixed sequence.
std::string letrasAlAzar(
    std::size_t n, std::uint32_t semilla, std::string_view letras = "abcdefghijklmnopqrstuvwxyz")
{
    std::string w;
    // Unsigned arithmetic wraps, which is well defined, so each seed gives the same word on every
    // platform. The letter is taken from the upper bits because the low bits of such a generator
    // repeat after very short cycles. The alphabet must not be empty, as its size is the divisor.
    std::uint32_t x = semilla * 2654435761u + 1;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        w += letras[(x >> 16) % letras.size()];
    }
    return w;
}
} // namespace

// Lists of very long words give the right answers (their cost is measured
// by bench_indice): one distinct word of 255 letters a name, a few of 4,000
// letters, and one genus whose long epithets are permutations of one set of
// letters, so that no count of letters tells them apart.
void TestVerificarIndice::palabrasLargas_data()
{
    QTest::addColumn<int>("caso");
    QTest::newRow("255 letras") << 0;
    QTest::newRow("4000 letras") << 1;
    QTest::newRow("permutaciones de 249 letras") << 2;
}

void TestVerificarIndice::palabrasLargas()
{
    QFETCH(int, caso);
    ListaNombres l;
    std::vector<std::string> escritos;
    // The words of 4,000 letters are few to keep the test short. In the first two cases the long
    // word is the genus and the whole name; in the third it is the epithet.
    const std::size_t nombres = caso == 0 ? 300 : caso == 1 ? 20 : 400;
    const std::string base = letrasAlAzar(249, 7);
    for (std::size_t i = 0; i < nombres; ++i) {
        std::string n;
        if (caso == 2) {
            std::string p = base;
            std::uint32_t x = static_cast<std::uint32_t>(i) + 1;
            // A shuffle from the last position down, seeded by the row number. Each name keeps
            // exactly the letters of the base word and changes only their order.
            for (std::size_t k = p.size() - 1; k > 0; --k) {
                x = x * 1103515245u + 12345u;
                std::swap(p[k], p[(x >> 16) % (k + 1)]);
            }
            n = "Carex " + p;
        } else {
            n = "Z" + letrasAlAzar(caso == 0 ? 254 : 3999, static_cast<std::uint32_t>(i));
        }
        escritos.push_back(n);
        l.anadir(n, static_cast<std::int32_t>(i + 1));
    }
    IndiceNombres indice;
    indice.construir(l);
    // One row near the start and the last one. Names are added in order, so the index in escritos
    // is also the row number expected in the result.
    for (const std::size_t objetivo : {std::size_t{3}, nombres - 1}) {
        std::string mal = escritos[objetivo];
        // Swapping two neighbours in the middle and replacing a letter a third of the way in makes
        // at most 2 edits. If the neighbours are equal the swap changes nothing, but the
        // replacement always does, hence the accepted range of 1 to 2. The first letter stays as
        // it was.
        std::swap(mal[mal.size() / 2], mal[mal.size() / 2 + 1]);
        mal[mal.size() / 3] = mal[mal.size() / 3] == 'q' ? 'w' : 'q';
        const IndiceNombres::Resultado r = indice.buscar(mal);
        QVERIFY(!r.agotado);
        QCOMPARE(r.filas, std::vector<std::uint32_t>{static_cast<std::uint32_t>(objetivo)});
        QCOMPARE(static_cast<int>(r.paso), static_cast<int>(IndiceNombres::Paso::Aproximado));
        QVERIFY(r.distancia >= 1 && r.distancia <= 2);
        const IndiceNombres::Resultado e = indice.buscar(escritos[objetivo]);
        QCOMPARE(e.filas, std::vector<std::uint32_t>{static_cast<std::uint32_t>(objetivo)});
    }
    // Seed 999 was not used for any listed word, so this one is far from them all, and nothing may
    // be returned just for being the least distant.
    const IndiceNombres::Resultado nada = indice.buscar("Z" + letrasAlAzar(254, 999));
    QVERIFY(nada.filas.empty());
}

// The index built on several threads is the one built on one.
void TestVerificarIndice::variosHilos()
{
    ListaNombres l;
    // Dividing the row by 40 gives runs of 40 names the same three genus letters, so genera have
    // several entries and the small alphabet makes their names lie close together. The epithet is
    // drawn from the row itself.
    for (std::uint32_t i = 0; i < 60000; ++i)
        l.anadir((i % 7 == 0 ? "X" : "Gen") + letrasAlAzar(3, i / 40, "abcdef") + " "
                + letrasAlAzar(9, i) + (i % 3 == 0 ? " L." : " (Mill.) Desf."),
            static_cast<std::int32_t>(i));
    IndiceNombres uno, varios;
    uno.construir(l, 1);
    varios.construir(l, 4);
    // Every 997th row is tried, 61 in all, spread over the whole list so that the parts handled by
    // different threads are all likely to be sampled.
    for (std::uint32_t i = 0; i < 60000; i += 997) {
        const std::string n(l.nombre(i));
        const std::size_t e = n.find(' ') + 1; // the epithet
        std::string cambiada = n;
        cambiada[e + 3] = cambiada[e + 3] == 'z' ? 'y' : 'z';
        // Four queries for each row: the full name, the name without its author, the fourth letter
        // of the epithet changed, and its sixth letter left out. Both misspellings are one edit
        // from a 9-letter epithet, so an empty answer is always wrong.
        for (const std::string &q :
            {n, n.substr(0, n.find(' ', e)), cambiada, n.substr(0, e + 5) + n.substr(e + 6)}) {
            const IndiceNombres::Resultado a = uno.buscar(q), b = varios.buscar(q);
            QCOMPARE(a.filas, b.filas);
            QCOMPARE(static_cast<int>(a.paso), static_cast<int>(b.paso));
            QVERIFY2(!a.filas.empty(), q.c_str());
            // Only the full name must return its own row. For the other forms it is enough that
            // both indexes agree and find something.
            if (q == n) // the name itself finds its own row
                QVERIFY2(std::find(a.filas.begin(), a.filas.end(), i) != a.filas.end(), q.c_str());
        }
    }
}

// A search that would compare more than its bound stops there and says so,
// rather than taking as long as the list makes it: a genus of 40,000
// epithets of 249 letters, permutations of the same letters, each as close
// to the written one as the letter counts can tell.
void TestVerificarIndice::tope()
{
    ListaNombres l;
    const std::string base = letrasAlAzar(249, 11);
    // The generator is not restarted for each name, so every shuffle continues the sequence of the
    // one before.
    std::uint32_t x = 5;
    for (std::int32_t i = 0; i < 40000; ++i) {
        std::string p = base;
        for (std::size_t k = p.size() - 1; k > 0; --k) {
            x = x * 1103515245u + 12345u;
            std::swap(p[k], p[(x >> 16) % (k + 1)]);
        }
        // The search never changes the first letter of an epithet, so rows beginning with another
        // letter could be discarded without being measured and the bound might not be reached. The
        // swap brings the base's first letter to the front; it is always found, since the word is
        // a permutation of the base.
        if (p[0] != base[0])
            std::swap(p[0], p[p.find(base[0])]);
        l.anadir("Carex " + p, i + 1);
    }
    IndiceNombres indice;
    indice.construir(l);
    std::string mal = "Carex " + base;
    // Index 100 falls inside the epithet, after the six characters of "Carex ". One replaced
    // letter leaves the letter counts one substitution away from those of every row, so counting
    // cannot rule any of them out.
    mal[100] = mal[100] == 'q' ? 'w' : 'q';
    const IndiceNombres::Resultado r = indice.buscar(mal);
    // An exhausted search returns no rows and the same step as a name that was not found. Only
    // agotado tells the two apart, so a caller has to look at it before reporting that a name does
    // not exist.
    QVERIFY(r.agotado);
    QVERIFY(r.filas.empty());
    QCOMPARE(static_cast<int>(r.paso), static_cast<int>(IndiceNombres::Paso::Ninguno));
}

// This main() creates no application object, so the tests cannot rely on an event loop. The moc
// output is included after it because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_APPLESS_MAIN(TestVerificarIndice)
#include "tst_verificarindice.moc"
