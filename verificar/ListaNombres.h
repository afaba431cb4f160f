// The names of the database as the window lists them: every row of the
// names query that has a name and a usable ID, in the query's order (the
// engine's name order).
#pragma once

#include "sql/Connection.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace verificar {

class ListaNombres {
public:
    // Runs the names query on `conexion` to its last row and keeps what the
    // window's name box would hold: rows with a Null name or an ID that is
    // not a signed 32-bit integer are left out, as the window leaves them.
    // Throws ComError as Recordset does when the query fails; the list is
    // then empty.
    void cargar(orv::Connection &conexion);

    // Builds the list from texts and IDs directly (tests and benchmarks).
    void anadir(std::string_view nombre, std::int32_t id);

    std::size_t size() const { return ids_.size(); }
    // The name of row `fila` (< size()), valid until the list changes.
    std::string_view nombre(std::size_t fila) const
    {
        return std::string_view(arena_).substr(offsets_[fila], offsets_[fila + 1] - offsets_[fila]);
    }
    std::int32_t id(std::size_t fila) const { return ids_[fila]; }

private:
    std::string arena_;
    std::vector<std::uint32_t> offsets_{0};
    std::vector<std::int32_t> ids_;
};

} // namespace verificar
