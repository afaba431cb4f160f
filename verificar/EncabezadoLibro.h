// Where the names are in a sheet: the header is the first of its first rows
// with a cell titled as a column of scientific names ("Nombre científico",
// "Nombre", "Especie", "Taxón", "Scientific name", ...: case, accents,
// blanks and punctuation ignored), so a title row or notes above it are
// passed over.
#pragma once

#include "FilasHoja.h"

#include <optional>
#include <string>
#include <string_view>

namespace verificar {

struct Encabezado {
    std::size_t fila = 0; // of the sheet's rows
    std::size_t columna = 0;
};

// Rows looked at for a header.
inline constexpr std::size_t kFilasEncabezado = 30;

// The text compared: case-folded, without accents, only letters and digits.
std::string claveTitulo(std::string_view texto);

// The header of `filas`, if it has one.
std::optional<Encabezado> buscarEncabezado(const FilasHoja &filas);

// The first of the first rows with a cell titled `titulo` (compared as
// claveTitulo compares).
std::optional<Encabezado> buscarColumna(const FilasHoja &filas, std::string_view titulo);

} // namespace verificar
