/*
 * Writes the rows of a run back out, each input row brought to a common width and followed by its
 * result columns. exportar picks the format from the file name and sends the same header and rows,
 * built by encabezado and fila, to a workbook or through escribirCsv. Results are matched to input
 * rows by position alone, so both lists must be in the same order.
 */
#include "ExportarLote.h"

#include "Comprobador.h"
#include "LibroSalida.h"

#include <QFile>

namespace lotes {

namespace {

std::vector<std::string> encabezado(const EntradaLote &e)
{
    std::vector<std::string> c;
    // Without a header, ancho 3 and columna 1 give "columna 1", "nombre", "columna 3".
    for (std::size_t i = 0; i < e.ancho; ++i) {
        if (e.conEncabezado && i < e.encabezado.size())
            c.push_back(e.encabezado[i]);
        else
            c.push_back(
                i == e.columna ? std::string("nombre") : "columna " + std::to_string(i + 1));
    }
    const auto &r = verificar::Comprobador::columnas();
    c.insert(c.end(), r.begin(), r.end());
    return c;
}

std::vector<std::string> fila(const EntradaLote &e, qsizetype i, const QStringList &resultado)
{
    std::vector<std::string> c = e.filas[static_cast<std::size_t>(i)];
    // Short rows gain empty cells and long ones are cut, so results start at index ancho, under
    // their headings.
    c.resize(e.ancho);
    for (const QString &s : resultado)
        c.push_back(s.toStdString());
    return c;
}

void escribirCsv(QFile &f, const std::vector<std::string> &campos, char delimitador)
{
    std::string linea;
    for (std::size_t i = 0; i < campos.size(); ++i) {
        if (i > 0)
            linea += delimitador;
        const std::string &s = campos[i];
        // Spaces at either end are quoted too, as some readers trim them. The field a"b is written
        // as "a""b".
        const bool comillas
            = s.find_first_of(std::string("\"\r\n") + delimitador) != std::string::npos
            || (!s.empty() && (s.front() == ' ' || s.back() == ' '));
        if (!comillas) {
            linea += s;
            continue;
        }
        linea += '"';
        for (const char c : s) {
            if (c == '"')
                linea += '"';
            linea += c;
        }
        linea += '"';
    }
    linea += '\n';
    f.write(linea.data(), static_cast<qint64>(linea.size()));
}

} // namespace

bool esRutaXlsx(const QString &ruta)
{
    return ruta.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
}

void exportar(const QString &ruta, const EntradaLote &entrada, const QList<QStringList> &resultados)
{
    // A cancelled run has fewer results than input rows: with 500 results for 2000 rows, the first
    // 500 are written.
    const qsizetype n
        = std::min<qsizetype>(resultados.size(), static_cast<qsizetype>(entrada.filas.size()));
    if (esRutaXlsx(ruta)) {
        verificar::LibroSalida libro(ruta.toStdString(), entrada.ancho);
        libro.fila(encabezado(entrada));
        for (qsizetype i = 0; i < n; ++i)
            libro.fila(fila(entrada, i, resultados[i]));
        libro.cerrar();
        return;
    }
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw verificar::ErrorLibro("no se puede crear «" + ruta.toStdString() + "»");
    const char delimitador = entrada.libro || entrada.delimitador == 0 ? ',' : entrada.delimitador;
    escribirCsv(f, encabezado(entrada), delimitador);
    for (qsizetype i = 0; i < n; ++i)
        escribirCsv(f, fila(entrada, i, resultados[i]), delimitador);
    // QFile buffers what it is given, so a full disk may show only at the flush.
    if (!f.flush() || f.error() != QFileDevice::NoError)
        throw verificar::ErrorLibro("no se puede escribir «" + ruta.toStdString() + "»");
}

} // namespace lotes
