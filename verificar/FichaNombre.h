// What the window shows for one entry of the list, read with the window's
// own queries in the window's order: the status, for a synonym its correct
// names, and the family.
#pragma once

#include "sql/Connection.h"
#include "sql/Recordset.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace verificar {

struct Ficha {
    std::int16_t estatus = 0; // as the window reads it: 0 when Null, missing or unusable
    std::vector<std::string> nombresCorrectos; // of a synonym, in name order
    std::string familia; // empty when Null or missing

    // "Nombre correcto", "Sinónimo", or empty for any other status.
    std::string textoEstatus() const;
};

class FichaNombre {
public:
    explicit FichaNombre(orv::Connection &conexion);

    // The entry `id`: the status query; for status 1 the correct-names
    // query (names that are Null left out, as the window leaves them out of
    // its list); the family query. Each entry is read once per run and then
    // kept. Throws ComError as Recordset does when a query fails.
    const Ficha &leer(std::int32_t id);

private:
    // The window's queries, each prepared once and run for one ID after
    // another.
    orv::KeyedQuery estatus_;
    orv::KeyedQuery validos_;
    orv::KeyedQuery familia_;
    std::unordered_map<std::int32_t, Ficha> leidas_;
};

} // namespace verificar
