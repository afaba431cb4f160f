// The names of the database as the window lists them: every row of the
// names query that has a name and a usable ID, as the names loader gives
// them (CargaNombres). The names are not copied: they are read where the
// open database keeps its table's column, as the window's name box reads
// them, and that storage is kept alive by this list.
#pragma once

#include "CargaNombres.h"
#include "sql/Connection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace verificar {

class ListaNombres {
public:
    // Reads the rows of the names query on `conexion` to the last and keeps
    // what the window's name box would hold: rows with a Null name or an ID
    // that is not a signed 32-bit integer are left out, as the window leaves
    // them. Throws ComError as Recordset does when the query fails; the list
    // is then empty.
    void cargar(orv::Connection &conexion);

    // Builds the list from texts and IDs directly (tests and benchmarks).
    // Not to be mixed with cargar().
    void anadir(std::string_view nombre, std::int32_t id);

    std::size_t size() const { return leidos_ ? cargados_.size() : ids_.size(); }
    // The name of row `fila` (< size()), valid until the list changes.
    std::string_view nombre(std::size_t fila) const
    {
        if (leidos_)
            return cargados_.nombre(fila);
        return std::string_view(arena_).substr(offsets_[fila], offsets_[fila + 1] - offsets_[fila]);
    }
    std::int32_t id(std::size_t fila) const { return leidos_ ? cargados_.id(fila) : ids_[fila]; }

    // Bytes this list holds of its own (the names it had to copy, IDs and
    // row numbers), not counting the database's column.
    std::size_t bytesPropios() const;

private:
    void vaciar();

    // The names as the loader keeps them (where the database keeps them).
    CargaNombres::Lista cargados_;
    bool leidos_ = false;
    // Names copied (tests, or a names column that is not stored as text).
    std::string arena_;
    std::vector<std::uint32_t> offsets_{0};
    std::vector<std::int32_t> ids_;
};

} // namespace verificar
