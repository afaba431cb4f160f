#include "ListaNombres.h"

#include "CargaNombres.h"

#include <stdexcept>

namespace verificar {

void ListaNombres::anadir(std::string_view nombre, std::int32_t id)
{
    if (arena_.size() + nombre.size() > UINT32_MAX)
        throw std::length_error("lista de nombres demasiado grande");
    arena_.append(nombre);
    offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
    ids_.push_back(id);
}

void ListaNombres::cargar(orv::Connection &conexion)
{
    arena_.clear();
    offsets_.assign(1, 0);
    ids_.clear();
    try {
        const CargaNombres::Nombres nombres = CargaNombres::leer(conexion);
        std::uint32_t texto = 0;
        std::int32_t id = 0;
        for (std::size_t k = 0; k < nombres.filas(); ++k)
            if (nombres.listado(k, texto, id))
                anadir(nombres.nombre(texto), id);
    } catch (...) {
        arena_.clear();
        offsets_.assign(1, 0);
        ids_.clear();
        throw;
    }
}

} // namespace verificar
