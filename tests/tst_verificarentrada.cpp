// The checker's input and output on their own: the reader's encodings, its
// rows whatever pieces the bytes come in, its bounds (row length, columns),
// the header names it knows; the writers' escaping of control characters
// and formula cells, JSON Lines; the progress line's width.

#include "LectorEntrada.h"
#include "Progreso.h"
#include "Salida.h"
#include "text/DisplayWidth.h"

#include <QtTest>

#include <sstream>

using verificar::FilaEntrada;
using verificar::LectorEntrada;

namespace {

// Hands the bytes over `trozo` at a time.
class EnTrozos : public verificar::OrigenBytes {
public:
    EnTrozos(std::string bytes, std::size_t trozo)
        : bytes_(std::move(bytes))
        , trozo_(trozo)
    {
    }
    std::size_t leer(char *destino, std::size_t n) override
    {
        const std::size_t k = std::min({n, trozo_, bytes_.size() - pos_});
        std::copy_n(bytes_.data() + pos_, k, destino);
        pos_ += k;
        pedidos_ += 1;
        return k;
    }
    std::size_t pos_ = 0, pedidos_ = 0;

private:
    std::string bytes_;
    std::size_t trozo_;
};

struct Leido {
    QList<QStringList> filas; // fields, then the reason when there is one
    std::string codificacion, error;
    bool tabla = false, bom = false, crlf = false;
};

Leido leer(const std::string &bytes, LectorEntrada::Modo modo, std::size_t trozo = 1 << 16,
    char delimitador = 0)
{
    EnTrozos origen(bytes, trozo);
    LectorEntrada lector(origen, modo, delimitador, "«x»");
    Leido l;
    FilaEntrada f;
    try {
        while (lector.siguiente(f)) {
            QStringList campos;
            for (const std::string &c : f.campos)
                campos << QString::fromStdString(c);
            if (!f.motivo.empty())
                campos << "!" + QString::fromStdString(f.motivo);
            if (f.encabezado)
                campos.prepend("#");
            l.filas << campos;
        }
    } catch (const verificar::ErrorEntrada &e) {
        l.error = e.what();
    }
    l.codificacion = lector.codificacion();
    l.tabla = lector.tabla();
    l.bom = lector.conBom();
    l.crlf = lector.conCrlf();
    return l;
}

std::string codificar(const QString &texto, const char *como)
{
    QByteArray b;
    const QString c = QString::fromLatin1(como);
    for (const char32_t u : texto.toUcs4()) {
        if (c.startsWith("UTF-16")) {
            const QString una = QString::fromUcs4(&u, 1);
            for (const QChar q : una) {
                const auto v = q.unicode();
                const char bajo = char(v & 0xFF), alto = char(v >> 8);
                b.append(c.endsWith("LE") ? bajo : alto);
                b.append(c.endsWith("LE") ? alto : bajo);
            }
        } else {
            for (int i = 0; i < 4; ++i)
                b += char(c.endsWith("LE") ? (u >> (8 * i)) & 0xFF : (u >> (8 * (3 - i))) & 0xFF);
        }
    }
    return b.toStdString();
}

} // namespace

class TestVerificarEntrada : public QObject {
    Q_OBJECT

private slots:
    void codificaciones_data();
    void codificaciones();
    void cerosSinCodificacion();
    void porTrozos_data();
    void porTrozos();
    void filaLargaSinFinDeLinea();
    void columnasDeMas();
    void encabezadosDeNombres_data();
    void encabezadosDeNombres();
    void modoAuto();
    void escapadoTexto_data();
    void escapadoTexto();
    void json();
    void anchoDeLaBarra();
};

void TestVerificarEntrada::codificaciones_data()
{
    QTest::addColumn<QString>("como");
    QTest::addColumn<QByteArray>("bom");
    QTest::newRow("UTF-16LE con BOM") << "UTF-16LE" << QByteArray("\xFF\xFE");
    QTest::newRow("UTF-16BE con BOM") << "UTF-16BE" << QByteArray("\xFE\xFF");
    QTest::newRow("UTF-16LE sin BOM") << "UTF-16LE" << QByteArray();
    QTest::newRow("UTF-16BE sin BOM") << "UTF-16BE" << QByteArray();
    QTest::newRow("UTF-32LE con BOM") << "UTF-32LE" << QByteArray("\xFF\xFE\0\0", 4);
    QTest::newRow("UTF-32BE con BOM") << "UTF-32BE" << QByteArray("\0\0\xFE\xFF", 4);
}

// A spreadsheet's "Unicode text" and the other encodings read as the same
// rows as UTF-8, in any pieces (a character split between two reads).
void TestVerificarEntrada::codificaciones()
{
    QFETCH(QString, como);
    QFETCH(QByteArray, bom);
    const QString texto = QStringLiteral(
        "nombre\tnotas\r\nIsoëtes histrix\tMálaga 🌿\r\nAbies alba\t\"dos\r\nlíneas\"\r\n");
    const Leido utf8 = leer(texto.toStdString(), LectorEntrada::Modo::Auto);
    for (const std::size_t trozo : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 16}) {
        const Leido l = leer(bom.toStdString() + codificar(texto, qPrintable(como)),
            LectorEntrada::Modo::Auto, trozo);
        QVERIFY2(l.error.empty(), l.error.c_str());
        QVERIFY2(l.codificacion == como.toStdString(),
            (l.codificacion + " " + std::to_string(trozo)).c_str());
        QCOMPARE(l.filas, utf8.filas);
        QCOMPARE(l.bom, !bom.isEmpty());
        QVERIFY(l.crlf && l.tabla);
    }
    QCOMPARE(utf8.filas.size(), 3);
    QCOMPARE(utf8.filas[1], QStringList({"Isoëtes histrix", "Málaga 🌿"}));
}

// Zeros that no encoding explains are refused, naming the input; never
// read as rows of garbage.
void TestVerificarEntrada::cerosSinCodificacion()
{
    const Leido l = leer(std::string(4096, '\0'), LectorEntrada::Modo::Auto);
    QVERIFY(l.filas.isEmpty());
    QCOMPARE(
        l.error, std::string("«x» no es texto: tiene bytes cero que ninguna codificación explica"));
    // A lone zero in UTF-8 text is a control character of a row, not a refusal.
    const Leido uno
        = leer(std::string("Abies\0alba\nPinus pinea\n", 23), LectorEntrada::Modo::Lineas);
    QCOMPARE(uno.error, std::string());
    QCOMPARE(uno.filas.size(), 2);
}

void TestVerificarEntrada::porTrozos_data()
{
    QTest::addColumn<QByteArray>("entrada");
    QTest::addColumn<int>("modo");
    QTest::newRow("CR LF, CR, LF")
        << QByteArray("a\r\nb\rc\n\nd") << int(LectorEntrada::Modo::Lineas);
    QTest::newRow("comillas") << QByteArray("n;m\r\n\"a;\"\"b\"\"\r\nc\";d\r\n\"\";\"\"\"\"\r\n")
                              << int(LectorEntrada::Modo::Tabla);
    QTest::newRow("Windows-1252") << QByteArray("nombre\tlugar\nIso\xEBtes\t\xC9"
                                                "cija\n")
                                  << int(LectorEntrada::Modo::Auto);
    QTest::newRow("comillas sin cerrar")
        << QByteArray("n,m\n\"abierta,\nx\n") << int(LectorEntrada::Modo::Auto);
}

// The rows do not depend on where the reads split the bytes.
void TestVerificarEntrada::porTrozos()
{
    QFETCH(QByteArray, entrada);
    QFETCH(int, modo);
    const auto m = static_cast<LectorEntrada::Modo>(modo);
    const Leido entero = leer(entrada.toStdString(), m);
    QVERIFY(entero.filas.size() >= 2);
    for (std::size_t trozo = 1; trozo <= 7; ++trozo)
        QCOMPARE(leer(entrada.toStdString(), m, trozo).filas, entero.filas);
}

// A row past the limit is one row with its reason, however long it goes on
// without a line end; the row after it is read; the bytes are read a piece
// at a time (never held whole).
void TestVerificarEntrada::filaLargaSinFinDeLinea()
{
    const std::string larga(3 * LectorEntrada::kMaxFila, 'a');
    const Leido l = leer(larga + "\nAbies alba", LectorEntrada::Modo::Lineas);
    QCOMPARE(l.filas, QList<QStringList>({{"!la fila tiene más de 1 MiB"}, {"Abies alba"}}));
    const Leido sola = leer(larga, LectorEntrada::Modo::Lineas);
    QCOMPARE(sola.filas, QList<QStringList>({{"!la fila tiene más de 1 MiB"}}));
    // Inside quotes too.
    const Leido comillas = leer("n\n\"" + larga + "\"\nAbies alba\n", LectorEntrada::Modo::Tabla);
    QCOMPARE(comillas.filas,
        QList<QStringList>({{"#", "n"}, {"!la fila tiene más de 1 MiB"}, {"Abies alba"}}));

    EnTrozos origen(larga, 1 << 30);
    LectorEntrada lector(origen, LectorEntrada::Modo::Lineas);
    FilaEntrada f;
    QVERIFY(lector.siguiente(f));
    QVERIFY(origen.pedidos_ > 40); // 64 KiB at a time
}

// At most kMaxColumnas fields are carried; the row says it had more.
void TestVerificarEntrada::columnasDeMas()
{
    std::string fila;
    for (int i = 0; i < 1500; ++i)
        fila += std::to_string(i) + ",";
    EnTrozos origen("a,b\n" + fila + "\n", 1 << 16);
    LectorEntrada lector(origen, LectorEntrada::Modo::Tabla);
    FilaEntrada f;
    QVERIFY(lector.siguiente(f));
    QVERIFY(!f.masColumnas && f.encabezado);
    QVERIFY(lector.siguiente(f));
    QVERIFY(f.masColumnas);
    QCOMPARE(f.campos.size(), LectorEntrada::kMaxColumnas);
    QCOMPARE(f.campos.back(), std::string("999"));
}

void TestVerificarEntrada::encabezadosDeNombres_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<int>("rango");
    QTest::newRow("acentos y mayúsculas") << "NOMBRE CIENTÍFICO" << 0;
    QTest::newRow("guion bajo") << "nombre_cientifico" << 0;
    QTest::newRow("scientificName") << "scientificName" << 1;
    QTest::newRow("Scientific name") << "Scientific name" << 1;
    QTest::newRow("nombre") << " Nombre " << 2;
    QTest::newRow("especie") << "Especie" << 3;
    QTest::newRow("taxón") << "Taxón" << 4;
    QTest::newRow("name") << "NAME" << 5;
    QTest::newRow("otro nombre") << "nombre común" << -1;
    QTest::newRow("plural") << "nombres" << -1;
    QTest::newRow("un nombre de planta") << "Abies alba" << -1;
}

void TestVerificarEntrada::encabezadosDeNombres()
{
    QFETCH(QString, campo);
    QFETCH(int, rango);
    QCOMPARE(verificar::esEncabezadoDeNombres(campo.toStdString()), rango);
}

// Without options: a first line with a delimiter makes a table with a
// header; a one-column list has a header only when it names the column.
void TestVerificarEntrada::modoAuto()
{
    Leido l = leer("Abies alba\nPinus pinea\n", LectorEntrada::Modo::Auto);
    QCOMPARE(l.filas, QList<QStringList>({{"Abies alba"}, {"Pinus pinea"}}));
    QVERIFY(!l.tabla);
    l = leer("Taxón\nPinus pinea\n", LectorEntrada::Modo::Auto);
    QCOMPARE(l.filas, QList<QStringList>({{"#", "Taxón"}, {"Pinus pinea"}}));
    l = leer("id;especie\n1;Pinus pinea\n", LectorEntrada::Modo::Auto);
    QCOMPARE(l.filas, QList<QStringList>({{"#", "id", "especie"}, {"1", "Pinus pinea"}}));
    QVERIFY(l.tabla);
    // In line mode quotes and delimiters are characters of the name.
    l = leer("\"Abies\", alba\n", LectorEntrada::Modo::Lineas);
    QCOMPARE(l.filas, QList<QStringList>({{"\"Abies\", alba"}}));
}

void TestVerificarEntrada::escapadoTexto_data()
{
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QString>("tsv");
    QTest::addColumn<QString>("csv");
    QTest::newRow("escape de terminal") << "\x1b]2:x\x07rojo"
                                        << "\\x1B]2:x\\x07rojo"
                                        << "\\x1B]2:x\\x07rojo";
    QTest::newRow("DEL y C1") << QString("a\x7f") + QChar(0x85) + "b"
                              << "a\\x7F\\x85b"
                              << "a\\x7F\\x85b";
    QTest::newRow("fórmula") << "=HYPERLINK(\"http://x\";\"y\")"
                             << "'=HYPERLINK(\"http://x\";\"y\")"
                             << "\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\"";
    QTest::newRow("más") << "+34 600"
                         << "'+34 600"
                         << "'+34 600";
    QTest::newRow("arroba") << "@SUM(A1)"
                            << "'@SUM(A1)"
                            << "'@SUM(A1)";
    QTest::newRow("menos") << "-2+3"
                           << "'-2+3"
                           << "'-2+3";
    QTest::newRow("número negativo") << "-8"
                                     << "-8"
                                     << "-8";
    QTest::newRow("guion solo") << "-"
                                << "-"
                                << "-";
    QTest::newRow("tab y saltos") << "a\tb\r\nc"
                                  << "a b  c"
                                  << "\"a\tb\r\nc\"";
    QTest::newRow("acentos") << "Isoëtes × 🌿"
                             << "Isoëtes × 🌿"
                             << "Isoëtes × 🌿";
}

// TSV and CSV: control characters escaped, formula cells kept as text.
void TestVerificarEntrada::escapadoTexto()
{
    QFETCH(QString, campo);
    QFETCH(QString, tsv);
    QFETCH(QString, csv);
    std::ostringstream t, c;
    using verificar::Salida;
    const auto aTsv = verificar::salidaTexto(t, {Salida::Formato::Tsv, ',', false, false});
    const auto aCsv = verificar::salidaTexto(c, {Salida::Formato::Csv, ';', false, false});
    aTsv->fila({campo.toStdString()});
    aCsv->fila({campo.toStdString()});
    QVERIFY(aTsv->vaciar() && aCsv->vaciar());
    QCOMPARE(QString::fromStdString(t.str()), tsv + "\n");
    QCOMPARE(QString::fromStdString(c.str()), csv + "\n");
}

// JSON Lines: the text as it is (a formula stays), escaped as JSON needs;
// keys from the header, an empty or repeated one numbered.
void TestVerificarEntrada::json()
{
    std::ostringstream out;
    const auto j = verificar::salidaJson(out);
    j->encabezado({"nombre", "", "nombre"});
    j->fila({"=1+1 \"x\" \\ Isoëtes", "\x1b\t", "b"});
    j->fila({"solo"});
    QVERIFY(j->vaciar());
    QCOMPARE(QString::fromStdString(out.str()),
        QStringLiteral("{\"nombre\":\"=1+1 \\\"x\\\" \\\\ Isoëtes\",\"columna_2\":\"\\u001b\\t\","
                       "\"nombre_3\":\"b\"}\n"
                       "{\"nombre\":\"solo\",\"columna_2\":\"\",\"nombre_3\":\"\"}\n"));
}

// The bar fits the terminal one column short of its width, whatever the
// width, counting display columns ("…" and "ñ" take one).
void TestVerificarEntrada::anchoDeLaBarra()
{
    for (const std::size_t ancho :
        {std::size_t{20}, std::size_t{40}, std::size_t{80}, std::size_t{200}}) {
        const std::string l = verificar::Progreso::linea(450, 1000, 1234567, 0, 10, ancho);
        QVERIFY2(orv::text::displayWidth(l) <= ancho - 1, l.c_str());
        if (ancho >= 80) {
            QVERIFY2(l.find("45 %") != std::string::npos, l.c_str());
            QVERIFY2(l.find("1.234.567 filas") != std::string::npos, l.c_str());
            QVERIFY2(l.find('[') != std::string::npos, l.c_str());
        }
    }
    QCOMPARE(verificar::Progreso::linea(5, 0, 5, 10, 1, 80).find("5/10 filas") != std::string::npos,
        true);
    // In fewer columns the rate goes first, then the time left, and nothing
    // is cut in the middle.
    QCOMPARE(verificar::Progreso::linea(520, 1000, 51486, 0, 10, 50),
        std::string("Verificando 52 % 51.486 filas, quedan 0:09"));
    QCOMPARE(verificar::Progreso::linea(520, 1000, 51486, 0, 10, 40),
        std::string("Verificando 52 % 51.486 filas"));
    QCOMPARE(orv::text::displayWidth("Abriendo la base de datos…"), std::size_t{26});
    QCOMPARE(orv::text::displayWidth("名字"), std::size_t{4});
    QCOMPARE(orv::text::fitToWidth("Verificando ñandú", 8), std::string("Verific…"));
    QCOMPARE(verificar::agrupar(1234567), std::string("1.234.567"));
    QCOMPARE(verificar::agrupar(999), std::string("999"));

    std::ostringstream err;
    {
        verificar::Progreso p(err, true, [] { return std::size_t{30}; });
        p.aviso("Leyendo la lista de nombres… ñññ");
        p.aviso("ab");
    }
    // Each line fits 29 columns; a shorter one is padded over the longer
    // by columns, not bytes; the end wipes as many columns as were drawn.
    const std::string s = err.str();
    QCOMPARE(s.substr(s.find("\rab")), std::string("\rab") + std::string(27, ' ') + "\r  \r");
}

QTEST_APPLESS_MAIN(TestVerificarEntrada)
#include "tst_verificarentrada.moc"
