// The names loader that the window and the checker share: which rows of the
// names query are listed (a name and a signed 32-bit ID), in the query's
// order, whether their texts are taken where the database keeps them or
// copied.
#include "CargaNombres.h"
#include "Consultas.h"
#include "jet/TableData.h"
#include "sql/Connection.h"
#include "sql/Recordset.h"

#include <QtTest>

#include <cstdio>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using orv::ColumnData;

class TestCargaNombres : public QObject {
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void listedRows_data();
    void listedRows();
    void namesOutliveTheConnection();
    void listByPositionOverManyRanges();
};

namespace {
// One Taxa row: its ID and its name, either absent for Null.
struct Fila {
    std::optional<std::int32_t> id; // a table keeps 32-bit integers
    std::optional<std::string> nombre;
};

// Taxa as the rows give it, the names as texts or, with `numeros`, as whole
// numbers, or `codificada`: as a column that keeps each distinct text once.
std::shared_ptr<orv::TableData> taxa(
    const std::vector<Fila> &filas, bool numeros = false, bool codificada = false)
{
    auto t = std::make_shared<orv::TableData>("Taxa");
    t->columns().emplace_back("ID", ColumnData::Type::Integer);
    t->columns().emplace_back("Taxa", numeros ? ColumnData::Type::Integer : ColumnData::Type::Text);
    ColumnData &ids = t->columns()[0];
    ColumnData &nombres = t->columns()[1];
    std::vector<std::string_view> distintos{""};
    if (codificada) {
        for (const Fila &f : filas)
            if (f.nombre
                && std::find(distintos.begin(), distintos.end(), *f.nombre) == distintos.end())
                distintos.push_back(*f.nombre);
        nombres.prepareCoded(filas.size(), distintos);
    }
    for (std::size_t r = 0; r < filas.size(); ++r) {
        const Fila &f = filas[r];
        f.id ? ids.appendInteger(*f.id) : ids.appendNull();
        if (codificada) {
            if (!f.nombre)
                nombres.setNull(r);
            else
                nombres.setCode(r,
                    static_cast<std::uint8_t>(
                        std::find(distintos.begin(), distintos.end(), *f.nombre)
                        - distintos.begin()));
        } else if (!f.nombre) {
            nombres.appendNull();
        } else if (numeros) {
            nombres.appendInteger(std::stoll(*f.nombre));
        } else {
            nombres.appendText(*f.nombre);
        }
    }
    return t;
}

QStringList listados(const CargaNombres::Nombres &n)
{
    QStringList out;
    std::uint32_t texto = 0;
    std::int32_t id = 0;
    for (std::size_t k = 0; k < n.filas(); ++k)
        if (n.listado(k, texto, id))
            out << QString::number(id) + QLatin1Char(':')
                    + QString::fromUtf8(n.nombre(texto).data(), qsizetype(n.nombre(texto).size()));
    return out;
}
} // namespace

void TestCargaNombres::rule_data()
{
    QTest::addColumn<int>("caso");
    QTest::addColumn<bool>("nombreNulo");
    QTest::addColumn<bool>("listado");
    QTest::addColumn<int>("id");
    QTest::newRow("ID and name") << 0 << false << true << 7;
    QTest::newRow("no name") << 0 << true << false << 0;
    QTest::newRow("no ID") << 1 << false << false << 0;
    QTest::newRow("ID past 32 bits") << 2 << false << false << 0;
    QTest::newRow("smallest ID") << 3 << false << true << int(INT32_MIN);
    QTest::newRow("ID as text") << 4 << false << false << 0;
    QTest::newRow("ID as real") << 5 << false << false << 0;
}

void TestCargaNombres::rule()
{
    QFETCH(int, caso);
    QFETCH(bool, nombreNulo);
    QFETCH(bool, listado);
    QFETCH(int, id);
    const orv::Value ids[]
        = {orv::Value(std::int64_t(7)), orv::Value(), orv::Value(std::int64_t(1) << 31),
            orv::Value(std::int64_t(INT32_MIN)), orv::Value(std::string("7")), orv::Value(7.0)};
    std::int32_t leido = 0;
    QCOMPARE(CargaNombres::seLista(ids[caso], nombreNulo, leido), listado);
    QCOMPARE(leido, id);
}

void TestCargaNombres::listedRows_data()
{
    QTest::addColumn<int>("forma"); // 0: texts, 1: numbers, 2: each text once
    QTest::addColumn<QStringList>("esperados");
    QTest::addColumn<bool>("enSuSitio"); // the texts where the table keeps them
    QTest::newRow("texts") << 0
                           << QStringList{"3:", "5:Abies", "1:Abies alba", "8:Abies alba",
                                  "2:Quercus"}
                           << true;
    QTest::newRow("numbers as names") << 1 << QStringList{"3:7", "5:12", "1:40", "2:300"} << false;
    QTest::newRow("each text kept once")
        << 2 << QStringList{"3:", "5:Abies", "1:Abies alba", "8:Abies alba", "2:Quercus"} << false;
}

// Rows without a name or a usable ID are left out, the rest come in the
// names query's order, whichever way their texts are kept.
void TestCargaNombres::listedRows()
{
    QFETCH(int, forma);
    QFETCH(QStringList, esperados);
    QFETCH(bool, enSuSitio);
    const bool numeros = forma == 1;
    const std::vector<Fila> filas = {
        {1, numeros ? "40" : "Abies alba"},
        {2, numeros ? "300" : "Quercus"},
        {std::nullopt, numeros ? "2" : "Aab"}, // no ID
        {4, std::nullopt}, // no name
        {3, numeros ? "7" : ""},
        {5, numeros ? "12" : "Abies"},
        {8, numeros ? "41" : "Abies alba"},
    };
    const auto tabla = taxa(filas, numeros, forma == 2);
    if (numeros) // the numbers are all different
        esperados.insert(3, "8:41");
    orv::Connection c;
    c.OpenTables({tabla});
    int abierta = 0;
    const CargaNombres::Nombres n = CargaNombres::leer(c, [&] { ++abierta; });
    QCOMPARE(abierta, 1);
    QCOMPARE(listados(n), esperados);
    const CargaNombres::Lista lista(n);
    QStringList porPosicion;
    for (std::size_t k = 0; k < lista.size(); ++k)
        porPosicion << QString::number(lista.id(k)) + QLatin1Char(':')
                + QString::fromUtf8(lista.nombre(k).data(), qsizetype(lista.nombre(k).size()));
    QCOMPARE(porPosicion, esperados);
    QVERIFY(n.propietario());
    QCOMPARE(n.bytes() == tabla->columns()[1].textBytes().data(), enSuSitio);
}

// The texts stay where they are, and readable, once the connection is
// closed and the loader's own object is gone.
void TestCargaNombres::namesOutliveTheConnection()
{
    std::shared_ptr<const void> propietario;
    const char *bytes = nullptr;
    const std::uint32_t *offsets = nullptr;
    std::vector<std::uint32_t> filas;
    {
        orv::Connection c;
        c.OpenTables({taxa({{1, "Quercus"}, {2, "Abies"}})});
        const CargaNombres::Nombres n = CargaNombres::leer(c);
        propietario = n.propietario();
        bytes = n.bytes();
        offsets = n.offsets();
        std::uint32_t texto = 0;
        std::int32_t id = 0;
        for (std::size_t k = 0; k < n.filas(); ++k)
            if (n.listado(k, texto, id))
                filas.push_back(texto);
        c.Close();
    }
    QStringList leidos;
    for (const std::uint32_t r : filas)
        leidos << QString::fromUtf8(bytes + offsets[r], qsizetype(offsets[r + 1] - offsets[r]));
    QCOMPARE(leidos, (QStringList{"Abies", "Quercus"}));
}

// A list long enough to be sifted in many ranges on several threads, rows
// left out here and there (a whole range of them too): read by position,
// it holds every listed row once, in order.
void TestCargaNombres::listByPositionOverManyRanges()
{
    constexpr int kFilas = 300'000;
    std::vector<Fila> filas;
    filas.reserve(kFilas);
    for (int i = 0; i < kFilas; ++i) {
        const bool fuera = i % 3 == 1 || (i >= 70'000 && i < 140'000);
        char nombre[16];
        std::snprintf(nombre, sizeof nombre, "N%07d", i);
        filas.push_back(
            {fuera ? std::nullopt : std::optional<std::int32_t>(i), std::string(nombre)});
    }
    orv::Connection c;
    c.OpenTables({taxa(filas)});
    const CargaNombres::Lista lista(CargaNombres::leer(c));
    std::size_t k = 0;
    for (int i = 0; i < kFilas; ++i) {
        if (i % 3 == 1 || (i >= 70'000 && i < 140'000))
            continue;
        QVERIFY(k < lista.size());
        if (lista.id(k) != i)
            QFAIL(qPrintable(
                QStringLiteral("row %1 holds ID %2, not %3").arg(k).arg(lista.id(k)).arg(i)));
        ++k;
    }
    QCOMPARE(lista.size(), k);
    QCOMPARE(lista.nombre(k - 1), std::string_view("N0299999"));
}

QTEST_GUILESS_MAIN(TestCargaNombres)
#include "tst_carganombres.moc"
