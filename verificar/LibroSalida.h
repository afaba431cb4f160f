// Writes result rows to an .xlsx workbook with libxlsxwriter, one sheet
// "Resultados": the first row is the header (bold, frozen, with a filter),
// every cell is text (a text that begins with "=" stays text, never a
// formula), the tipo column coloured by its value (exacto and sin_autor
// green, aproximado and parcial amber, ambiguo and ninguno red), and each
// column as wide as its longest text (up to 60 characters). Rows are
// written as they come, so memory does not grow with them.
#pragma once

#include "ErrorLibro.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace verificar {

class LibroSalida {
public:
    // The longest text of a cell, in characters, as spreadsheets allow;
    // longer texts are cut.
    static constexpr std::size_t kMaxTexto = 32767;

    // Starts the workbook at `ruta`; `columnaTipo` is the column of tipo,
    // from 0. Throws ErrorLibro.
    LibroSalida(const std::string &ruta, std::optional<std::size_t> columnaTipo);
    ~LibroSalida();
    LibroSalida(const LibroSalida &) = delete;
    LibroSalida &operator=(const LibroSalida &) = delete;

    // One row; the first is the header. Throws ErrorLibro past the
    // spreadsheet's last row.
    void fila(const std::vector<std::string> &campos);

    // Finishes the file. Throws ErrorLibro when it cannot be written.
    void cerrar();

private:
    lxw_workbook *libro_ = nullptr;
    lxw_worksheet *hoja_ = nullptr;
    lxw_format *negrita_ = nullptr, *verde_ = nullptr, *ambar_ = nullptr, *rojo_ = nullptr;
    std::optional<std::size_t> columnaTipo_;
    std::vector<std::size_t> anchos_;
    std::size_t filas_ = 0;
    std::string ruta_;
};

} // namespace verificar
