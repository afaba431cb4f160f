// Why a workbook cannot be read or written: its text, in Spanish, is the
// reason as the user is told it.
#pragma once

#include <stdexcept>
#include <string>

namespace verificar {

struct ErrorLibro : std::runtime_error {
    explicit ErrorLibro(const std::string &motivo)
        : std::runtime_error(motivo)
    {
    }
};

} // namespace verificar
