// orvendal-verificar from its arguments to its output, in this process: the
// column of names found by its header (or the input refused), the input's
// delimiter, mark and line ends written back byte for byte, JSON Lines,
// UTF-16 input, names given as arguments, the same answers on one thread
// and on several, bounded columns, and the exit statuses of bad output.

#include "Lote.h"
#include "TestData.h"
#include "Verificador.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <random>
#include <sstream>
#include <thread>

using testsupport::fixture;

namespace {

struct Corrida {
    int estado = -1;
    std::string salida, errores;
};

Corrida correr(
    const QStringList &args, const std::string &entrada = {}, std::ostream *otraSalida = nullptr)
{
    std::istringstream in(entrada);
    std::ostringstream out, err;
    verificar::Entorno e{in, otraSalida ? *otraSalida : out, err,
        {fixture(QStringLiteral("sample.mdb")), QString(), QStringLiteral(ORV_TEST_DATA),
            fixture(QStringLiteral("sample.mdb"))}};
    std::vector<std::string> a{"-q"};
    for (const QString &s : args)
        a.push_back(s.toStdString());
    Corrida c;
    c.estado = verificar::ejecutar(a, e);
    c.salida = out.str();
    c.errores = err.str();
    return c;
}

// A stream whose writes fail once `sitio` bytes are written, as on a full
// disk.
class Lleno : public std::streambuf {
public:
    explicit Lleno(std::size_t sitio = 0)
        : sitio_(sitio)
    {
    }

private:
    std::size_t sitio_;

protected:
    int overflow(int) override
    {
        errno = ENOSPC;
        return traits_type::eof();
    }
    std::streamsize xsputn(const char *, std::streamsize n) override
    {
        if (static_cast<std::size_t>(n) <= sitio_) {
            sitio_ -= static_cast<std::size_t>(n);
            return n;
        }
        errno = ENOSPC;
        return 0;
    }
};

} // namespace

class TestVerificarFlujo : public QObject {
    Q_OBJECT

private slots:
    void columnaPorEncabezado_data();
    void columnaPorEncabezado();
    void idaYVuelta_data();
    void idaYVuelta();
    void jsonLines();
    void utf16();
    void nombresComoArgumentos();
    void variosHilos();
    void todasLasCandidatas();
    void loteEnOrden();
    void camposDeMas();
    void demasiadasColumnas();
    void salidaQueFalla();
    void salidaAFichero();
};

void TestVerificarFlujo::columnaPorEncabezado_data()
{
    QTest::addColumn<QByteArray>("entrada");
    QTest::addColumn<int>("estado");
    QTest::addColumn<QString>("esperado"); // a line of the output, or the message
    QTest::newRow("nombre científico")
        << QByteArray("id,Nombre Científico,nota\n1,Abies alba,x\n") << 0
        << "1\tAbies alba\tx\tsin_autor\tAbies alba Mill.\t201\t";
    QTest::newRow("scientificName antes que nombre")
        << QByteArray("nombre;scientificName\nPinus;Abies alba\n") << 0
        << "Pinus\tAbies alba\tsin_autor\tAbies alba Mill.\t201\t";
    QTest::newRow("TSV con taxón") << QByteArray("n\tTAXÓN\n1\tQuercus robus\n") << 0
                                   << "1\tQuercus robus\taproximado\tQuercus robur L.\t301\t";
    QTest::newRow("una columna con encabezado")
        << QByteArray("Especie\nAbies alba\n") << 0 << "Especie\ttipo\tnombre_encontrado";
    QTest::newRow("varias columnas sin encabezado de nombres")
        << QByteArray("Abies alba,Pinaceae\nPinus pinea,Pinaceae\n") << 2
        << "la entrada estándar tiene 2 columnas y ninguna se llama como una columna de "
           "nombres";
}

// Without --columna a table is read from the column its header names; a
// table without such a header is refused, never read as one name a line.
void TestVerificarFlujo::columnaPorEncabezado()
{
    QFETCH(QByteArray, entrada);
    QFETCH(int, estado);
    QFETCH(QString, esperado);
    const Corrida c = correr({}, entrada.toStdString());
    QCOMPARE(c.estado, estado);
    if (estado == 0) {
        QVERIFY2(QString::fromStdString(c.salida).contains(esperado), c.salida.c_str());
    } else {
        QCOMPARE(c.salida, std::string());
        QVERIFY2(QString::fromStdString(c.errores).contains(esperado), c.errores.c_str());
        QVERIFY(c.errores.find("--columna") != std::string::npos);
    }
}

void TestVerificarFlujo::idaYVuelta_data()
{
    QTest::addColumn<QByteArray>("entrada");
    QTest::addColumn<QByteArray>("salida");
    const QByteArray resultado
        = ";sin_autor;Isoëtes histrix Bory;705;Nombre correcto;;Isoetaceae;;90;;";
    // A Spanish spreadsheet's export: ";", Windows-1252, CR LF.
    QTest::newRow("Windows-1252")
        << QByteArray("Nº;Nombre científico\r\n1;Iso\xEBtes histrix\r\n")
               .replace("º", "\xBA")
               .replace("í", "\xED")
        << QByteArray("\xEF\xBB\xBFNº;Nombre científico;tipo;nombre_encontrado;id;estatus;"
                      "nombres_correctos;familia;distancia;puntuacion;calificador;motivo\r\n1;"
                      "Isoëtes histrix")
            + resultado + "\r\n";
    QTest::newRow("UTF-8 con BOM y LF")
        << QByteArray("\xEF\xBB\xBFNº;Nombre científico\n1;Isoëtes histrix\n")
        << QByteArray("\xEF\xBB\xBFNº;Nombre científico;tipo;nombre_encontrado;id;estatus;"
                      "nombres_correctos;familia;distancia;puntuacion;calificador;motivo\n1;"
                      "Isoëtes histrix")
            + resultado + "\n";
    QTest::newRow("UTF-8 sin BOM, coma")
        << QByteArray("Nº,Nombre científico\n1,Isoëtes histrix\n")
        << QByteArray("Nº,Nombre científico,tipo,nombre_encontrado,id,estatus,"
                      "nombres_correctos,familia,distancia,puntuacion,calificador,motivo\n1,"
                      "Isoëtes histrix")
            + QByteArray(resultado).replace(';', ',') + "\n";
}

// CSV comes back as the sheet went in: its delimiter, and a byte-order mark
// and CR LF when it had them or was Windows-1252 (so that the spreadsheet
// reads the UTF-8 it is given).
void TestVerificarFlujo::idaYVuelta()
{
    QFETCH(QByteArray, entrada);
    QFETCH(QByteArray, salida);
    const Corrida c = correr({"--formato", "csv"}, entrada.toStdString());
    QCOMPARE(c.estado, 0);
    QCOMPARE(QByteArray::fromStdString(c.salida), salida);
}

void TestVerificarFlujo::jsonLines()
{
    const Corrida c = correr({"-f", "json"}, "Quercus robus\n=HYPERLINK(\"x\")\n");
    QCOMPARE(c.estado, 0);
    QCOMPARE(QString::fromStdString(c.salida),
        QStringLiteral(
            "{\"nombre\":\"Quercus robus\",\"tipo\":\"aproximado\",\"nombre_encontrado\":\"Quercus "
            "robur L.\",\"id\":\"301\",\"estatus\":\"Nombre correcto\",\"nombres_correctos\":\"\","
            "\"familia\":\"Fagaceae\",\"distancia\":\"1\",\"puntuacion\":\"80\",\"calificador\":"
            "\"\","
            "\"motivo\":\"\"}\n"
            "{\"nombre\":\"=HYPERLINK(\\\"x\\\")\",\"tipo\":\"ninguno\",\"nombre_encontrado\":\"\","
            "\"id\":\"\",\"estatus\":\"\",\"nombres_correctos\":\"\",\"familia\":\"\","
            "\"distancia\":\"\",\"puntuacion\":\"0\",\"calificador\":\"\",\"motivo\":\"\"}\n"));
}

// A spreadsheet's "Unicode text": UTF-16LE with its mark, tabs, CR LF.
void TestVerificarFlujo::utf16()
{
    const QString texto = QStringLiteral("nombre\tlugar\r\nIsoëtes histrix\tMálaga\r\n");
    QByteArray bytes("\xFF\xFE");
    for (const QChar q : texto) {
        bytes.append(char(q.unicode() & 0xFF));
        bytes.append(char(q.unicode() >> 8));
    }
    const Corrida c = correr({}, bytes.toStdString());
    QCOMPARE(c.estado, 0);
    // Bytes, not QString: converting to QString would drop the mark.
    QCOMPARE(QByteArray::fromStdString(c.salida),
        QStringLiteral(
            "\uFEFFnombre\tlugar\ttipo\tnombre_encontrado\tid\testatus\tnombres_correctos\t"
            "familia\tdistancia\tpuntuacion\tcalificador\tmotivo\r\nIsoëtes "
            "histrix\tMálaga\tsin_autor\tIsoëtes "
            "histrix Bory\t705\tNombre correcto\t\tIsoetaceae\t\t90\t\t\r\n")
            .toUtf8());
}

// Names as arguments and with -n; an argument written like a file that is
// not there is a file that cannot be opened, with the system's reason.
void TestVerificarFlujo::nombresComoArgumentos()
{
    const Corrida c = correr({"Abies alba", "-n", "Quercus robus", "--nombre=Pinus pinea"});
    QCOMPARE(c.estado, 0);
    const QStringList lineas = QString::fromStdString(c.salida).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lineas.size(), 4);
    QVERIFY(lineas[0].startsWith("nombre\ttipo\t"));
    QVERIFY(lineas[1].startsWith("Quercus robus\taproximado\t"));
    QVERIFY(lineas[2].startsWith("Pinus pinea\tsin_autor\t"));
    QVERIFY(lineas[3].startsWith("Abies alba\tsin_autor\t"));

    const Corrida falta = correr({"lista.txt"});
    QCOMPARE(falta.estado, verificar::kMalUso);
    QCOMPARE(falta.errores,
        "orvendal-verificar: no se puede abrir «lista.txt»: " + std::string(std::strerror(ENOENT))
            + "\n");
}

// Several threads give the answers of one, in input order.
void TestVerificarFlujo::variosHilos()
{
    std::string entrada;
    const QStringList taxa = testsupport::lines(fixture("sample.taxa.tsv")).mid(1);
    for (int vuelta = 0; vuelta < 20; ++vuelta)
        for (const QString &t : taxa) {
            QString nombre = t.section(u'\t', 1, 1);
            if (vuelta % 3 == 1)
                nombre = nombre.section(u' ', 0, 1);
            else if (vuelta % 3 == 2 && nombre.size() > 8)
                nombre.remove(6, 1);
            entrada += nombre.toStdString() + "\n";
        }
    const Corrida uno = correr({"-j", "1"}, entrada);
    const Corrida ocho = correr({"-j8"}, entrada);
    QCOMPARE(uno.estado, 0);
    QCOMPARE(ocho.estado, 0);
    QVERIFY(std::count(uno.salida.begin(), uno.salida.end(), '\n') > 500);
    QVERIFY(uno.salida == ocho.salida);
}

// --todas: one row for each entry found, each with the input's columns.
void TestVerificarFlujo::todasLasCandidatas()
{
    const Corrida c = correr({"--todas"}, "id,nombre\n7,Robinia pseudooacacia\n8,nada\n");
    QCOMPARE(c.estado, 0);
    const QStringList l = QString::fromStdString(c.salida).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(l.size(), 4);
    QCOMPARE(l[1].split(u'\t').mid(0, 5),
        QStringList(
            {"7", "Robinia pseudooacacia", "aproximado", "Robinia pseudoacacia L.", "707"}));
    QCOMPARE(l[2].split(u'\t').mid(0, 5),
        QStringList(
            {"7", "Robinia pseudooacacia", "aproximado", "Robinia pseudo-acacia L.", "708"}));
    QCOMPARE(l[3].split(u'\t').mid(0, 3), QStringList({"8", "nada", "ninguno"}));
}

// Rows checked on several threads, each taking its own time, come out in
// input order, each once; with a window smaller than the batch, and with
// one thread. What a check throws reaches the caller.
void TestVerificarFlujo::loteEnOrden()
{
    for (const unsigned hilos : {1U, 3U, 8U}) {
        std::vector<std::string> escritas;
        {
            verificar::Lote lote(
                hilos,
                [](verificar::FilaEntrada &f) {
                    std::minstd_rand r(static_cast<unsigned>(std::stoul(f.campos[0])));
                    std::this_thread::sleep_for(std::chrono::microseconds(r() % 300));
                    return verificar::Lote::Filas{{f.campos[0], "hecha"}};
                },
                [&](verificar::Lote::Filas &r) { escritas.push_back(r.at(0).at(0)); });
            for (int i = 0; i < 2000; ++i) {
                verificar::FilaEntrada f;
                f.campos = {std::to_string(i)};
                lote.anadir(std::move(f));
            }
            lote.esperar();
        }
        QCOMPARE(escritas.size(), std::size_t{2000});
        for (int i = 0; i < 2000; ++i)
            QCOMPARE(escritas[static_cast<std::size_t>(i)], std::to_string(i));
    }
    verificar::Lote lote(
        4,
        [](verificar::FilaEntrada &f) -> verificar::Lote::Filas {
            if (f.campos[0] == "7")
                throw std::runtime_error("falla");
            return {{f.campos[0]}};
        },
        [](verificar::Lote::Filas &) {});
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, {
        for (int i = 0; i < 1000; ++i) {
            verificar::FilaEntrada f;
            f.campos = {std::to_string(i)};
            lote.anadir(std::move(f));
        }
        lote.esperar();
    });
}

// A row with more fields than its header keeps the result columns under
// their names: the extra fields are dropped.
void TestVerificarFlujo::camposDeMas()
{
    const Corrida c = correr({}, "nombre,nota\nAbies alba,x,nota extra,otra\nPinus pinea\n");
    QCOMPARE(c.estado, 0);
    const QStringList l = QString::fromStdString(c.salida).split(u'\n');
    QCOMPARE(l[0].split(u'\t').size(), 12);
    QCOMPARE(l[1].split(u'\t').mid(0, 3), QStringList({"Abies alba", "x", "sin_autor"}));
    QCOMPARE(l[1].split(u'\t').size(), 12);
    QCOMPARE(l[2].split(u'\t').mid(0, 3), QStringList({"Pinus pinea", "", "sin_autor"}));
}

// At most 1,000 columns are carried: a wider header is refused.
void TestVerificarFlujo::demasiadasColumnas()
{
    std::string ancho = "nombre";
    for (int i = 1; i < 1001; ++i)
        ancho += ",c" + std::to_string(i);
    Corrida c = correr({}, ancho + "\nAbies alba\n");
    QCOMPARE(c.estado, verificar::kMalUso);
    QCOMPARE(c.salida, std::string());
    QCOMPARE(c.errores,
        std::string("orvendal-verificar: la entrada estándar tiene más de 1000 columnas, más de "
                    "las que se pueden verificar\n"));
    ancho.resize(ancho.rfind(','));
    c = correr({}, ancho + "\nAbies alba\n");
    QCOMPARE(c.estado, 0);
}

// Output that cannot be written: status 3 and the system's reason, for the
// rows and for --help and --version alike.
void TestVerificarFlujo::salidaQueFalla()
{
    for (const QStringList &args :
        {QStringList{"-n", "Abies alba"}, QStringList{"--help"}, QStringList{"-V"}}) {
        Lleno lleno;
        std::ostream out(&lleno);
        const Corrida c = correr(args, {}, &out);
        QCOMPARE(c.estado, verificar::kSinSalida);
        QCOMPARE(c.errores,
            "orvendal-verificar: no se pudo escribir la salida estándar: "
                + std::string(std::strerror(ENOSPC)) + "\n");
    }
    // A disk that fills after some rows: the reason of the write that
    // failed, whatever was written after it.
    std::string muchas;
    for (int i = 0; i < 5000; ++i)
        muchas += "Abies alba\n";
    Lleno lleno(100000);
    std::ostream out(&lleno);
    const Corrida c = correr({}, muchas, &out);
    QCOMPARE(c.estado, verificar::kSinSalida);
    QCOMPARE(c.errores,
        "orvendal-verificar: no se pudo escribir la salida estándar: "
            + std::string(std::strerror(ENOSPC)) + "\n");
}

// -o writes to a file, never to one of the inputs.
void TestVerificarFlujo::salidaAFichero()
{
    QTemporaryDir dir;
    const QString entrada = dir.filePath("lista.txt");
    QFile f(entrada);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Abies alba\n");
    f.close();
    const QString resultado = dir.filePath("resultado.tsv");
    Corrida c = correr({"-o", resultado, entrada});
    QCOMPARE(c.estado, 0);
    QCOMPARE(c.salida, std::string());
    QFile r(resultado);
    QVERIFY(r.open(QIODevice::ReadOnly));
    QVERIFY(r.readAll().contains("Abies alba\tsin_autor\tAbies alba Mill.\t201"));

    c = correr({"--salida", entrada, entrada});
    QCOMPARE(c.estado, verificar::kMalUso);
    QVERIFY2(
        c.errores.find("es a la vez entrada y salida") != std::string::npos, c.errores.c_str());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("Abies alba\n"));

    c = correr({"-o", dir.filePath("no/hay/carpeta.tsv"), "-n", "x"});
    QCOMPARE(c.estado, verificar::kSinSalida);
    QVERIFY2(c.errores.find(std::strerror(ENOENT)) != std::string::npos, c.errores.c_str());
}

QTEST_APPLESS_MAIN(TestVerificarFlujo)
#include "tst_verificarflujo.moc"
