// The checker's inputs that are workbooks, recognised by their bytes: a
// file, or standard input (its first bytes looked at and, when they are not
// a workbook's, given back to the text reader first). A workbook is read
// whole, at most kMaxLibro bytes.
#pragma once

#include "LibroEntrada.h"
#include "OrigenBytes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace verificar {

inline constexpr std::uint64_t kMaxLibro = std::uint64_t(1) << 30;

// The workbook in file `ruta`, if its bytes are one. `nombre` names it in
// messages. Throws ErrorEntrada with the reason it cannot be read.
std::optional<TablaLibro> libroDeFichero(
    const std::string &ruta, const std::string &nombre, const EleccionLibro &eleccion);

// The workbook that `origen` holds, if its first bytes are one's; if not,
// `origen` is replaced by one that gives those bytes first and then the
// rest. Throws ErrorEntrada.
std::optional<TablaLibro> libroDeOrigen(
    std::unique_ptr<OrigenBytes> &origen, const std::string &nombre, const EleccionLibro &eleccion);

// A workbook's header as the output's: its own, or "nombre" and
// "columna N" for a list without one.
std::vector<std::string> encabezadoDeLibro(const TablaLibro &t);

} // namespace verificar
