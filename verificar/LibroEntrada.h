// A workbook given to the checker, recognised by its bytes and not by its
// name: an Office Open XML (.xlsx) or OpenDocument (.ods) spreadsheet read
// to the rows of one sheet, its header and the column of the names. An
// Excel 97-2003 (.xls) file, another kind of zip, or a damaged or hostile
// one is refused with ErrorLibro and the reason.
//
// The sheet and the column: --hoja and --columna when given; otherwise the
// first sheet with a header titled as the names' column (EncabezadoLibro.h).
// A sheet without such a header is a plain list of names: every row is
// read, the names in the column given as a number (the first if none), and
// only when a column is given does its first row count as the header.
#pragma once

#include "ErrorLibro.h"
#include "FilasHoja.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace verificar {

// Whether `bytes` are those of a workbook (a zip archive, or the compound
// file of an .xls), whatever the file is called.
bool esLibro(std::string_view bytes);

struct EleccionLibro {
    std::optional<std::string> hoja; // a sheet's name, or its number from 1
    std::optional<std::string> columna; // a column's title, or its number from 1
};

struct TablaLibro {
    std::vector<std::string> hojas; // every sheet's name, in order
    std::size_t hoja = 0; // the one read
    bool conEncabezado = false;
    FilaHoja encabezado; // empty without a header
    std::size_t columna = 0; // of the names, from 0
    std::size_t ancho = 0; // columns of the widest row, header included
    FilasHoja filas; // the rows after the header
};

// Reads the workbook in `bytes`. Throws ErrorLibro (std::bad_alloc when
// memory runs out).
TablaLibro leerLibro(std::string_view bytes, const EleccionLibro &eleccion = {});

} // namespace verificar
