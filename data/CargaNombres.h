// The names of the list as the window's name box and the batch checker both
// take them: every row of the names query that has a name and a usable ID,
// in the query's order (the engine's name order).
#pragma once

#include "jet/Value.h"
#include "sql/Connection.h"
#include "sql/StoredRows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace CargaNombres {

// The rule of the lists: a row is listed when its name is not Null and its
// ID is a signed 32-bit integer (what Consultas::LeerId reads as an ID);
// `id` is then set to it. A row without a name or a usable ID can be
// neither shown nor looked up.
inline bool seListaEntero(std::int64_t idLeido, bool nombreNulo, std::int32_t &id)
{
    if (nombreNulo || idLeido < std::numeric_limits<std::int32_t>::min()
        || idLeido > std::numeric_limits<std::int32_t>::max())
        return false;
    id = static_cast<std::int32_t>(idLeido);
    return true;
}
inline bool seLista(const orv::Value &idLeido, bool nombreNulo, std::int32_t &id)
{
    return idLeido.type() == orv::Value::Type::Integer
        && seListaEntero(idLeido.integer(), nombreNulo, id);
}

// The rows of the names query, in order, and which of them are listed. The
// texts are the bytes the database keeps when it keeps them as such (or
// copies of what the query gives otherwise, numbers written as
// Consultas::LeerTexto writes them), not mended: they may hold bytes that
// are not UTF-8.
class Nombres {
public:
    // The rows to look at, listed or not, in order.
    std::size_t filas() const { return guardadas_ ? guardadas_->count() : ids_.size(); }
    // Whether row `k` (< filas()) is listed; if so, sets `texto` to where its
    // text is (see bytes()) and `id` to its ID. Safe from several threads.
    bool listado(std::size_t k, std::uint32_t &texto, std::int32_t &id) const
    {
        if (!guardadas_) {
            texto = static_cast<std::uint32_t>(k);
            id = ids_[k];
            return true;
        }
        const orv::StoredRows &g = *guardadas_;
        std::int64_t entero = 0;
        const bool listada = g.integer(0, k, entero) ? seListaEntero(entero, g.isNull(1, k), id)
                                                     : seLista(g.value(0, k), g.isNull(1, k), id);
        if (listada)
            texto = g.textRow(k);
        return listada;
    }

    // When the rows are where the database keeps them and every one is
    // listed: sets `textos` to each row's text in order (null: row k has
    // text k) and `ids` to what gives row k's ID, both valid while a copy
    // of propietario() is kept, and safe from several threads. False (and
    // nothing set) otherwise. Looks at every row, on several threads.
    bool todasListadas(
        const std::uint32_t *&textos, std::function<std::int32_t(std::size_t)> &ids) const;

    // Where the texts lie: text `texto` runs from bytes()[offsets()[texto]] to
    // bytes()[offsets()[texto + 1]]. Valid while a copy of propietario() is
    // kept, whatever becomes of this object and of the connection.
    const char *bytes() const { return bytes_; }
    const std::uint32_t *offsets() const { return offsets_; }
    std::string_view nombre(std::uint32_t texto) const
    {
        return std::string_view(bytes_ + offsets_[texto], offsets_[texto + 1] - offsets_[texto]);
    }
    const std::shared_ptr<const void> &propietario() const { return propietario_; }

private:
    friend Nombres leer(orv::Connection &, const std::function<void()> &);
    // The rows where the database keeps them, or null: the listed rows were
    // copied, row k with ID ids_[k] and text k.
    std::shared_ptr<const orv::StoredRows> guardadas_;
    std::vector<std::int32_t> ids_;
    const char *bytes_ = nullptr;
    const std::uint32_t *offsets_ = nullptr;
    std::shared_ptr<const void> propietario_;
};

// The listed rows of Nombres one after the other, to be read by position
// (the batch checker's list): 8 bytes a name besides the texts, which stay
// where Nombres keeps them.
class Lista {
public:
    Lista() = default;
    // Sifts the rows of `nombres`, on several threads for a long list.
    explicit Lista(Nombres nombres);

    std::size_t size() const { return ids_.size(); }
    // The name and the ID of listed row `k` (< size()).
    std::string_view nombre(std::size_t k) const { return nombres_.nombre(textos_[k]); }
    std::int32_t id(std::size_t k) const { return ids_[k]; }

private:
    Nombres nombres_;
    std::vector<std::uint32_t> textos_;
    std::vector<std::int32_t> ids_;
};

// Runs the names query (Consultas::Nombres) on `conexion` to its end and
// keeps its rows. `abierta`, when given, is called once the query has its
// first row. Throws ComError as Recordset does when the query fails,
// std::bad_alloc, or std::length_error for texts past 4 GiB.
Nombres leer(orv::Connection &conexion, const std::function<void()> &abierta = {});

} // namespace CargaNombres
