// The rows of one sheet as the spreadsheet shows them (UTF-8 texts, a row
// without its empty cells at its end; rows wholly empty left out), and what
// a workbook may make its reader hold before it is refused.
#pragma once

#include "ErrorLibro.h"

#include <cstddef>
#include <string>
#include <vector>

namespace verificar {

using FilaHoja = std::vector<std::string>;
using FilasHoja = std::vector<FilaHoja>;

struct HojaLibro {
    std::string nombre;
    FilasHoja filas;
};

// The limits of one reading of a workbook; every cell kept, empty or not,
// and every byte of text count against them.
struct CupoLibro {
    static constexpr std::size_t kMaxColumnas = 16384; // as the spreadsheets themselves
    static constexpr std::size_t kMaxFilas = 1048576;

    std::size_t celdas = 20'000'000;
    std::size_t bytes = 512u << 20;

    // Counts `n` cells of `texto` bytes in all, or refuses the workbook.
    void gastar(std::size_t n, std::size_t texto)
    {
        if (n > celdas || texto > bytes)
            throw ErrorLibro("la hoja de cálculo tiene demasiadas celdas o demasiado texto");
        celdas -= n;
        bytes -= texto;
    }
};

} // namespace verificar
