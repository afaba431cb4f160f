/*
 * Loads a whole file into one table, be it a workbook or delimited text. The content, not the file
 * name, picks the branch: leerLibro returns a finished table, while text is gathered row by row
 * and its header sought afterwards. Either way filas and motivos keep the same length, and a file
 * that cannot be opened or read ends in ErrorLibro.
 */
#include "EntradaLote.h"

#include "EncabezadoLibro.h"
#include "LectorEntrada.h"
#include "LibroEntrada.h"
#include "OrigenBytes.h"

#include <QFile>

#include <algorithm>

namespace lotes {

namespace {
// The largest file read.
constexpr qint64 kMaxFichero = qint64(1) << 30;
} // namespace

// Rows may be shorter than the table, so a missing cell gives a shared empty string; `i` itself
// must be a valid row.
const std::string &EntradaLote::nombre(std::size_t i) const
{
    static const std::string vacio;
    return columna < filas[i].size() ? filas[i][columna] : vacio;
}

EntradaLote leerEntrada(
    const QString &ruta, std::optional<std::size_t> hoja, std::optional<std::size_t> columna)
{
    using verificar::ErrorLibro;
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        throw ErrorLibro("no se puede abrir «" + ruta.toStdString() + "»");
    if (f.size() > kMaxFichero)
        throw ErrorLibro("«" + ruta.toStdString() + "» pasa de 1 GiB");
    const QByteArray datos = f.readAll();
    // readAll does not signal failure in its result, which could be only part of the file.
    if (f.error() != QFileDevice::NoError)
        throw ErrorLibro("no se puede leer «" + ruta.toStdString() + "»");
    const std::string_view bytes(datos.constData(), static_cast<std::size_t>(datos.size()));

    EntradaLote e;
    e.ruta = ruta;
    if (verificar::esLibro(bytes)) {
        verificar::EleccionLibro eleccion;
        // The choice is text counted from 1: position 0 becomes "1".
        if (hoja)
            eleccion.hoja = std::to_string(*hoja + 1);
        if (columna)
            eleccion.columna = std::to_string(*columna + 1);
        verificar::TablaLibro t = verificar::leerLibro(bytes, eleccion);
        e.libro = true;
        e.hojas = std::move(t.hojas);
        e.hoja = t.hoja;
        e.conEncabezado = t.conEncabezado;
        e.encabezado = std::move(t.encabezado);
        e.columna = t.columna;
        e.ancho = t.ancho;
        e.filas = std::move(t.filas);
        e.motivos.assign(e.filas.size(), std::string());
        return e;
    }

    // CSV or TSV in any encoding the checker reads (UTF-16 and UTF-32 too).
    verificar::OrigenMemoria origen(bytes);
    verificar::LectorEntrada lector(
        origen, verificar::LectorEntrada::Modo::Tabla, 0, "«" + ruta.toStdString() + "»");
    verificar::FilaEntrada fila;
    try {
        while (lector.siguiente(fila)) {
            e.filas.push_back(std::move(fila.campos));
            e.motivos.push_back(std::move(fila.motivo));
        }
    } catch (const verificar::ErrorEntrada &x) {
        throw ErrorLibro(x.what());
    }
    e.delimitador = lector.delimitador();
    if (const auto enc = verificar::buscarEncabezado(e.filas)) {
        e.conEncabezado = true;
        e.encabezado = e.filas[enc->fila];
        e.columna = enc->columna;
        // Rows above the header go too: with the header at row 2, `fin` is 3 and rows 0 to 2 leave
        // both lists. The header is copied beforehand because erasing shifts the rows.
        const auto fin = static_cast<std::ptrdiff_t>(enc->fila + 1);
        e.filas.erase(e.filas.begin(), e.filas.begin() + fin);
        e.motivos.erase(e.motivos.begin(), e.motivos.begin() + fin);
    }
    if (columna)
        e.columna = *columna;
    // Covers the chosen column even when no row reaches it: 2 header fields and column 4 give 5,
    // which a row of 7 raises to 7.
    e.ancho = std::max(e.encabezado.size(), e.columna + 1);
    for (const auto &c : e.filas)
        e.ancho = std::max(e.ancho, c.size());
    return e;
}

} // namespace lotes
