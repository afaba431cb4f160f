// An OpenDocument spreadsheet (.ods): every sheet of its content part, read
// once, with each cell's text as the spreadsheet shows it (its paragraphs,
// one per line; spaces, tabs and line breaks as marked). Repeated cells and
// rows are repeated only up to the spreadsheet's own size and only when
// they hold something, so the thousands of empty columns such files repeat
// cost nothing; the cells a merged range covers, and notes, are not read.
#pragma once

#include "ArchivoZip.h"
#include "FilasHoja.h"

#include <vector>

namespace verificar {

inline constexpr qint64 kMaxContenidoOds = 256 << 20;

// Throws ErrorLibro.
std::vector<HojaLibro> leerOds(ArchivoZip &zip, CupoLibro &cupo);

} // namespace verificar
