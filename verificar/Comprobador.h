// One written name to its result columns: the list's names loaded and
// indexed once, then each name looked up (IndiceNombres) and the entries
// found described with the window's own queries (FichaNombre).
#pragma once

#include "FichaNombre.h"
#include "IndiceNombres.h"
#include "ListaNombres.h"

#include "sql/Connection.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace verificar {

class Comprobador {
public:
    // The names of the result columns, written after the input's, in order.
    static const std::vector<std::string> &columnas();

    // A result row for an input row that cannot be checked: tipo "ninguno"
    // and `motivo` as the reason.
    static std::vector<std::string> sinComprobar(const std::string &motivo);

    // Reads the names of `conexion` (which must outlive this object) and
    // indexes them. Throws ComError when the names cannot be read,
    // std::bad_alloc when memory runs out.
    void cargar(orv::Connection &conexion);

    // Names in the list loaded.
    std::size_t nombres() const { return lista_.size(); }

    // The result columns for one written name (UTF-8), as many as
    // columnas() names.
    std::vector<std::string> comprobar(std::string_view nombre);

private:
    ListaNombres lista_;
    IndiceNombres indice_;
    std::unique_ptr<FichaNombre> fichas_;
};

} // namespace verificar
