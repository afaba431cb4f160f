// The names of the database as the window lists them: every row of the
// names query that has a name and a usable ID, in the table's order (not
// sorted: the callers order what they find). The names are not copied: they are read where the
// open database keeps its table's column, as the window's name box reads
// them, and that storage is kept alive by this list.
#pragma once

#include "sql/Connection.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace verificar {

class ListaNombres {
public:
    // Reads the rows of the names query (without its ORDER BY) on
    // `conexion` to the last and keeps what the window's name box would hold: rows with a Null name
    // or an ID that is not a signed 32-bit integer are left out, as the window leaves them. Throws
    // ComError as Recordset does when the query fails; the list is then empty.
    void cargar(orv::Connection &conexion);

    // Builds the list from texts and IDs directly (tests and benchmarks).
    // Not to be mixed with cargar().
    void anadir(std::string_view nombre, std::int32_t id);

    std::size_t size() const { return ids_.size(); }
    // The name of row `fila` (< size()), valid until the list changes.
    std::string_view nombre(std::size_t fila) const
    {
        if (bytes_ != nullptr) {
            const std::size_t r = filaTabla_.empty() ? fila : filaTabla_[fila];
            return std::string_view(
                bytes_ + offsetsTabla_[r], offsetsTabla_[r + 1] - offsetsTabla_[r]);
        }
        return std::string_view(arena_).substr(offsets_[fila], offsets_[fila + 1] - offsets_[fila]);
    }
    std::int32_t id(std::size_t fila) const { return ids_[fila]; }

    // Bytes this list holds of its own (the names it had to copy, IDs and
    // row numbers), not counting the database's column.
    std::size_t bytesPropios() const;

private:
    void vaciar();

    // The database's column, when the names are read there.
    std::shared_ptr<const void> guardados_;
    const char *bytes_ = nullptr;
    const std::uint32_t *offsetsTabla_ = nullptr;
    std::vector<std::uint32_t> filaTabla_; // the table row of each entry; empty: the same
    // Names copied (tests, or a names column that is not stored as text).
    std::string arena_;
    std::vector<std::uint32_t> offsets_{0};
    std::vector<std::int32_t> ids_;
};

} // namespace verificar
