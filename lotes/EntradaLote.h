// A file to check, read whole: a workbook (.xlsx, .ods, recognised by its
// bytes) as LibroEntrada reads it, or a CSV/TSV table or list of names as
// LectorEntrada reads it, its header found as in a workbook (a title row
// above it passed over; without one every row is a name).
#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace lotes {

struct EntradaLote {
    QString ruta;
    bool libro = false;
    std::vector<std::string> hojas; // of a workbook
    std::size_t hoja = 0;
    char delimitador = 0; // of a table read as text; 0 for one column
    bool conEncabezado = false;
    std::vector<std::string> encabezado;
    std::size_t columna = 0; // of the names
    std::size_t ancho = 1; // input columns
    std::vector<std::vector<std::string>> filas; // UTF-8
    std::vector<std::string> motivos; // of each row that cannot be checked, else empty

    // The name to check in row `i` (empty when the row is shorter).
    const std::string &nombre(std::size_t i) const;
};

// Reads `ruta`; `hoja` chooses a workbook's sheet (its number from 1) and
// `columna` the names' column (from 0). Throws verificar::ErrorLibro with
// the reason when the file cannot be read.
EntradaLote leerEntrada(const QString &ruta, std::optional<std::size_t> hoja = std::nullopt,
    std::optional<std::size_t> columna = std::nullopt);

} // namespace lotes
