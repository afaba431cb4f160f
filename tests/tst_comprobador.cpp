// One written name to its result row, on a small list that holds what
// makes matching hard: a species beside its subspecies, homonyms told apart
// only by their authors or their status, a hybrid and a hybrid formula, a
// genus, decoys one or two letters from absent names. Each name string is
// checked for the entry it must find, its tipo, the qualifier and the
// score; no word of the name is ever dropped under a tipo that claims a
// match.

#include "Comprobador.h"
#include "ListaNombres.h"
#include "jet/TableData.h"
#include "parallel/Parallel.h"
#include "sql/Connection.h"

#include <QtTest>

#include <latch>
#include <map>
#include <thread>

class TestComprobador : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void nombres_data();
    void nombres();
    void todas();
    void variosHilos();
    void masHilosQueConexiones();
    void listaSinCopia();

private:
    std::vector<std::shared_ptr<const orv::TableData>> tablas_;
    orv::Connection conexion_;
    verificar::Comprobador comprobador_;
};

namespace {

struct Entrada {
    int id;
    const char *nombre;
    int estatus;
};

const Entrada kLista[] = {
    {1, "Pinus nigra J.F.Arnold", 2},
    {2, "Pinus nigra subsp. laricio (Poir.) Maire", 2},
    {3, "Pinus nigra subsp. salzmannii (Dunal) Franco", 2},
    {4, "Quercus ilex L.", 2},
    {5, "Quercus ilex subsp. ballota (Desf.) Samp.", 2},
    {6, "Quercus ilex subsp. ballota Desf.", 1},
    {7, "Quercus ilex var. ballota (Desf.) A.DC.", 1},
    {8, "Quercus × hispanica Lam.", 2},
    {9, "Rosa canina L.", 2},
    {10, "Rosa canina × gallica", 0},
    {11, "Rosa gallica L.", 2},
    {12, "Abturia alabamensis (Morton, 1834)", 2},
    {13, "Carabus hendrichsi Bolívar y Pieltain, Rotger & Coronado, 1959", 2},
    {14, "Malvastrum pringlei Baker f. ex B.L.Rob.", 2},
    {15, "Isoëtes histrix Bory", 2},
    {16, "Cnicus benedictus L.", 2},
    {17, "Cnicus imbricatus Cass.", 1},
    {18, "Abies alba Mill.", 2},
    {19, "Abies alba L.", 1},
    {20, "Salvia elegans Vahl", 2},
    {21, "Salvia elegans Kunth & Bonpland", 1},
    {23, "Lamium album L.", 2},
    {24, "Acer campestre L.", 2},
    {25, "Poa annua L.", 2},
    {28, "Iris L.", 2},
    {29, "Quercus L.", 2},
    {30, "Cnicus L.", 2},
    {31, "Abies alba Miller", 1},
};

} // namespace

void TestComprobador::initTestCase()
{
    auto taxa = std::make_shared<orv::TableData>("Taxa");
    taxa->columns().emplace_back("ID", orv::ColumnData::Type::Integer);
    taxa->columns().emplace_back("Taxa", orv::ColumnData::Type::Text);
    taxa->columns().emplace_back("Familia", orv::ColumnData::Type::Text);
    taxa->columns().emplace_back("Estatus", orv::ColumnData::Type::Integer);
    for (const Entrada &e : kLista) {
        taxa->columns()[0].appendInteger(e.id);
        taxa->columns()[1].appendText(e.nombre);
        taxa->columns()[2].appendText("Familia");
        taxa->columns()[3].appendInteger(e.estatus);
    }
    auto relacion = std::make_shared<orv::TableData>("Relación");
    relacion->columns().emplace_back("IDsinónimo", orv::ColumnData::Type::Integer);
    relacion->columns().emplace_back("IDválido", orv::ColumnData::Type::Integer);
    tablas_ = {taxa, relacion};
    conexion_.OpenTables(tablas_);
    comprobador_.cargar(conexion_);
    QCOMPARE(comprobador_.nombres(), std::size(kLista));
}

// The row of the columns by name.
std::map<std::string, std::string> porColumna(const std::vector<std::string> &r)
{
    std::map<std::string, std::string> m;
    for (std::size_t k = 0; k < r.size(); ++k)
        m[verificar::Comprobador::columnas()[k]] = r[k];
    return m;
}

// puntos: the least score the row must have, or, negative, the most.
void TestComprobador::nombres_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QString>("calificador");
    QTest::addColumn<QString>("motivo"); // a part the reason must hold
    QTest::addColumn<int>("puntos");

    const auto fila
        = [](const char *n, const char *t, const char *i, const char *c, const char *m, int p) {
              QTest::newRow(n) << QString::fromUtf8(n) << t << i << c << QString::fromUtf8(m) << p;
          };
    // Rank markers of any spelling, or none: still the full entry.
    fila("Pinus nigra subspec. laricio", "sin_autor", "2", "", "", 85);
    fila("Pinus nigra ssp laricio Maire", "sin_autor", "2", "", "", 90);
    fila("Pinus nigra laricio", "sin_autor", "2", "", "", 85);
    fila("Pinus nigra var.laricio", "sin_autor", "2", "", "el rango escrito (var.)", -80);
    fila("Pinus nigra fm. laricio", "sin_autor", "2", "", "no es el de la lista (subsp.)", -80);
    fila("Pinus nigra J.F.Arnold", "exacto", "1", "", "", 100);
    fila("Pinus nigra", "sin_autor", "1", "", "", 85);
    // A word the list lacks: the rest found, never under a matching tipo.
    fila("Pinus nigra subsp. pallasiana (Lamb.) Holmboe", "parcial", "1", "",
        "encontrado sin «pallasiana»", -50);
    fila("Pinus nigra laricio corsicana", "parcial", "2", "", "«corsicana»", -50);
    fila("Quercus robur L.", "parcial", "29", "", "«robur»", -50);
    fila("Quercus ilex subsp. rotundifolia", "parcial", "4", "", "«rotundifolia»", -50);
    fila("Pinus halepensis Mill.", "ninguno", "", "", "", -0);
    // Homonyms: the authorship written decides, else the rank, else the
    // accepted name.
    fila("Quercus ilex L. subsp. ballota (Desf.) Samp.", "sin_autor", "5", "",
        "elegido por la autoría", 90);
    fila("Quercus ilex subsp. ballota Desf.", "exacto", "6", "", "", 100);
    fila("Quercus ilex subsp. ballota (Desf.) A.DC.", "sin_autor", "7", "",
        "elegido por la autoría", 75);
    fila("Quercus ilex var. ballota", "sin_autor", "7", "", "elegido por el rango", 85);
    fila("Quercus ilex ballota", "sin_autor", "5", "", "elegido por el estatus", 80);
    fila("Quercus ilex subsp. ballota Lam.", "ambiguo", "5 | 6", "", "varios nombres", -50);
    fila("Abies alba", "sin_autor", "18", "", "elegido por el estatus", 80);
    fila("Abies alba L.", "exacto", "19", "", "", 100);
    fila("Abies alba Mill", "sin_autor", "18", "", "elegido por la autoría", 90);
    fila("Abies alba Mi.", "sin_autor", "31", "", "elegido por la autoría", 90);
    fila("Salvia elegans Kunth & Bonpl.", "sin_autor", "21", "", "elegido por la autoría", 90);
    fila("Malvastrum pringlei", "sin_autor", "14", "", "", 85);
    fila("Malvastrum pringlei Baker f.", "sin_autor", "14", "", "", 80);
    // Hybrids: the sign in any form; a formula is not its parent.
    fila("Quercus X hispanica", "sin_autor", "8", "", "", 85);
    fila("Quercus hispanica", "sin_autor", "8", "", "", 85);
    fila("Rosa canina", "sin_autor", "9", "", "", 85);
    fila("Rosa canina × gallica", "exacto", "10", "", "", 100);
    fila("Rosa canina x Rosa gallica", "sin_autor", "10", "", "", 85);
    // Qualifiers and subgenera, taken out.
    fila("Abturia cf. alabamensis", "sin_autor", "12", "cf.", "", 85);
    fila("Quercus sp.", "sin_autor", "29", "sp.", "", 85);
    fila("Rosa gallica agg.", "sin_autor", "11", "agg.", "", 85);
    fila("Carabus (Tanaocarabus) hendrichsi Bolívar y Pieltain, Rotger & Coronado, 1959",
        "sin_autor", "13", "", "", 90);
    // Spellings that the codes take as the same.
    fila("Isoetes histrix", "sin_autor", "15", "", "", 85);
    // Misspellings within the list's bound, gender endings as one edit.
    fila("Lamium albus", "aproximado", "23", "", "", 70);
    fila("Acer campestris L.", "aproximado", "24", "", "", 70);
    fila("Poa anua", "aproximado", "25", "", "", 70);
    fila("Cnicus benedictvs", "aproximado", "16", "", "", 70);
    // Absent names are not given their neighbours.
    fila("Cnicus fimbriatus", "parcial", "30", "", "«fimbriatus»", -50);
    fila("Poaa annua", "ninguno", "", "", "", -0);
    fila("Irsi", "ninguno", "", "", "", -0);
    fila("Iris", "sin_autor", "28", "", "", 85);
}

void TestComprobador::nombres()
{
    QFETCH(QString, nombre);
    QFETCH(QString, ids);
    QFETCH(QString, motivo);
    QFETCH(int, puntos);
    auto r = porColumna(comprobador_.comprobar(nombre.toStdString()));
    const QString fila = QString::fromStdString(r["tipo"] + " | " + r["id"] + " | " + r["motivo"]);
    QTEST(QString::fromStdString(r["tipo"]), "tipo");
    QCOMPARE(QString::fromStdString(r["id"]), ids);
    QTEST(QString::fromStdString(r["calificador"]), "calificador");
    QVERIFY2(QString::fromStdString(r["motivo"]).contains(motivo), qPrintable(fila));
    const int p = std::stoi(r["puntuacion"]);
    QVERIFY2(p >= 0 && p <= 100, qPrintable(fila));
    if (puntos > 0)
        QVERIFY2(p >= puntos, qPrintable(QString::number(p)));
    else
        QVERIFY2(p <= -puntos || (puntos == 0 && p == 0), qPrintable(QString::number(p)));
}

// Every entry of the best kind, one row each, before any is chosen.
void TestComprobador::todas()
{
    const auto filas = comprobador_.comprobarTodas("Quercus ilex ballota");
    QCOMPARE(filas.size(), std::size_t{3});
    QStringList ids;
    for (const auto &f : filas) {
        auto r = porColumna(f);
        QCOMPARE(r["tipo"], std::string("sin_autor"));
        ids << QString::fromStdString(r["id"]);
    }
    QCOMPARE(ids, QStringList({"5", "6", "7"}));
    const auto nada = comprobador_.comprobarTodas("Fagus sylvatica");
    QCOMPARE(nada.size(), std::size_t{1});
    QCOMPARE(porColumna(nada[0])["tipo"], std::string("ninguno"));
}

// The same answers from several threads at once as from one.
void TestComprobador::variosHilos()
{
    std::vector<std::string> nombres;
    for (const Entrada &e : kLista) {
        nombres.emplace_back(e.nombre);
        std::string mal = e.nombre;
        mal[mal.find(' ') + 2] = 'x';
        nombres.push_back(mal);
    }
    std::vector<std::vector<std::string>> solo;
    solo.reserve(nombres.size());
    for (const std::string &n : nombres)
        solo.push_back(comprobador_.comprobar(n));
    std::vector<std::vector<std::vector<std::string>>> juntos(4);
    std::vector<std::thread> hilos;
    for (std::size_t h = 0; h < 4; ++h)
        hilos.emplace_back([&, h] {
            for (int vuelta = 0; vuelta < 20; ++vuelta)
                for (const std::string &n : nombres)
                    juntos[h].push_back(comprobador_.comprobar(n));
        });
    for (std::thread &t : hilos)
        t.join();
    for (std::size_t h = 0; h < 4; ++h)
        for (std::size_t k = 0; k < juntos[h].size(); ++k)
            QCOMPARE(juntos[h][k], solo[k % nombres.size()]);
}

// More threads than connections: threads whose numbers fall on the same
// connection take turns on it, and every answer is still one thread's.
void TestComprobador::masHilosQueConexiones()
{
    std::vector<std::string> nombres;
    for (const Entrada &e : kLista)
        nombres.emplace_back(e.nombre);
    std::vector<std::vector<std::string>> solo;
    solo.reserve(nombres.size());
    for (const std::string &n : nombres)
        solo.push_back(comprobador_.comprobar(n));
    verificar::Comprobador nuevo; // no entry read yet on any connection
    orv::Connection conexion;
    conexion.OpenTables(tablas_);
    nuevo.cargar(conexion, 2);
    const std::size_t cuantos = 2 * orv::parallel::kMaxThreads + 3;
    std::vector<int> distintas(cuantos, 0);
    std::latch salida(static_cast<std::ptrdiff_t>(cuantos)); // all start together
    std::vector<std::thread> hilos;
    hilos.reserve(cuantos);
    for (std::size_t h = 0; h < cuantos; ++h)
        hilos.emplace_back([&, h] {
            salida.arrive_and_wait();
            for (int vuelta = 0; vuelta < 5; ++vuelta)
                for (std::size_t k = 0; k < nombres.size(); ++k)
                    if (nuevo.comprobar(nombres[(k + h) % nombres.size()])
                        != solo[(k + h) % nombres.size()])
                        ++distintas[h];
        });
    for (std::thread &t : hilos)
        t.join();
    QCOMPARE(std::count(distintas.begin(), distintas.end(), 0), static_cast<long>(cuantos));
}

// The list keeps what the window's name box keeps (a Null name or a Null
// ID left out), in the names' order, reading the names where the database holds
// them: what it holds of its own is a few bytes a name, whatever their
// length.
void TestComprobador::listaSinCopia()
{
    auto taxa = std::make_shared<orv::TableData>("Taxa");
    taxa->columns().emplace_back("ID", orv::ColumnData::Type::Integer);
    taxa->columns().emplace_back("Taxa", orv::ColumnData::Type::Text);
    const std::string largo(200, 'a');
    // Numbers of four digits: the names' order is the table's.
    auto numero = [](int id) {
        return QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0')).toStdString();
    };
    for (int id = 1; id <= 1000; ++id) {
        if (id == 7)
            taxa->columns()[0].appendNull();
        else
            taxa->columns()[0].appendInteger(id);
        if (id == 9)
            taxa->columns()[1].appendNull();
        else
            taxa->columns()[1].appendText("Genus " + largo + numero(id));
    }
    orv::Connection c;
    c.OpenTables({taxa});
    verificar::ListaNombres l;
    l.cargar(c);
    QCOMPARE(l.size(), std::size_t{998});
    QCOMPARE(l.id(5), 6);
    QCOMPARE(l.id(6), 8);
    QCOMPARE(l.id(7), 10);
    QCOMPARE(std::string(l.nombre(7)), "Genus " + largo + "0010");
    QVERIFY2(l.bytesPropios() < 10 * l.size(), qPrintable(QString::number(l.bytesPropios())));
}

QTEST_APPLESS_MAIN(TestComprobador)
#include "tst_comprobador.moc"
