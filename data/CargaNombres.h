// The names of the list as the window's name box and the batch checker both
// take them: every row of the names query that has a name and a usable ID,
// in the query's order (the engine's name order).
#pragma once

#include "jet/Value.h"
#include "sql/Connection.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace CargaNombres {

// The rule of the lists: a row is listed when its name is not Null and its
// ID is a signed 32-bit integer (Consultas::LeerId); `id` is then set to it.
// A row without a name or a usable ID can be neither shown nor looked up.
bool seLista(const orv::Value &idLeido, bool nombreNulo, std::int32_t &id);

// The listed rows, in order. The texts are the bytes the database keeps
// when it keeps them as such (or copies of what the query gives otherwise,
// numbers written as Consultas::LeerTexto writes them), not mended: they
// may hold bytes that are not UTF-8.
class Nombres {
public:
    std::size_t size() const { return ids_.size(); }
    std::int32_t id(std::size_t k) const { return ids_[k]; }
    std::string_view nombre(std::size_t k) const
    {
        const std::uint32_t r = filas_[k];
        return std::string_view(bytes_ + offsets_[r], offsets_[r + 1] - offsets_[r]);
    }

    // Where the texts lie, for a list that shows them where they are: the
    // text of entry k runs from bytes()[offsets()[fila(k)]] to
    // bytes()[offsets()[fila(k) + 1]]. Valid while a copy of propietario()
    // is kept, whatever becomes of this object and of the connection.
    const char *bytes() const { return bytes_; }
    const std::uint32_t *offsets() const { return offsets_; }
    std::uint32_t fila(std::size_t k) const { return filas_[k]; }
    const std::shared_ptr<const void> &propietario() const { return propietario_; }

private:
    friend Nombres leer(orv::Connection &, const std::function<void()> &);
    const char *bytes_ = nullptr;
    const std::uint32_t *offsets_ = nullptr;
    std::vector<std::uint32_t> filas_;
    std::vector<std::int32_t> ids_;
    std::shared_ptr<const void> propietario_;
};

// Runs the names query (Consultas::Nombres) on `conexion` to its end and
// keeps its listed rows. `abierta`, when given, is called once the query
// has its first row. Throws ComError as Recordset does when the query
// fails, std::bad_alloc, or std::length_error for texts past 4 GiB.
Nombres leer(orv::Connection &conexion, const std::function<void()> &abierta = {});

} // namespace CargaNombres
