/*
 * Fills and empties a list of names kept in one of two stores, the loader's list or an arena with
 * offsets, and leidos_ tells which one is in use.
 */
#include "ListaNombres.h"

#include <stdexcept>

namespace verificar {

void ListaNombres::vaciar()
{
    cargados_ = {};
    leidos_ = false;
    arena_ = {};
    // The leading 0 lets name i span offsets_[i] to offsets_[i + 1], the first name included.
    offsets_.assign(1, 0);
    ids_ = {};
}

std::size_t ListaNombres::bytesPropios() const
{
    return arena_.capacity() + offsets_.capacity() * sizeof(std::uint32_t)
        + ids_.capacity() * sizeof(std::int32_t)
        + cargados_.size() * (sizeof(std::uint32_t) + sizeof(std::int32_t));
}

void ListaNombres::anadir(std::string_view nombre, std::int32_t id)
{
    // Checked before anything is appended, so a refused name leaves the list unchanged.
    if (arena_.size() + nombre.size() > UINT32_MAX)
        throw std::length_error("lista de nombres demasiado grande");
    arena_.append(nombre);
    offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
    ids_.push_back(id);
}

void ListaNombres::cargar(orv::Connection &conexion)
{
    vaciar();
    try {
        cargados_ = CargaNombres::Lista(CargaNombres::leer(conexion));
        leidos_ = true;
    } catch (...) {
        vaciar();
        throw;
    }
}

} // namespace verificar
