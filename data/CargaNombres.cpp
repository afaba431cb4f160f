/*
 * Runs the names query and keeps its rows in one of two ways: a view of the database's own text
 * storage, sifted later through listado(), or a copy of the listed rows alone. A non-null
 * guardadas_ marks the first way, and propietario_ keeps bytes and offsets alive in both. Lista
 * packs the listed rows into dense arrays, while todasListadas() hands out the stored order when
 * no row is left out.
 */
#include "CargaNombres.h"

#include "Consultas.h"
#include "parallel/Parallel.h"
#include "sql/Recordset.h"

#include <algorithm>
#include <atomic>

#include <stdexcept>
#include <string>
#include <utility>

namespace CargaNombres {

namespace {

// Texts copied into storage of the list's own.
struct Copias {
    std::string bytes;
    // Starts with 0 so that text k runs from entry k to entry k + 1: after names of 5 and 7 bytes
    // it holds 0, 5, 12.
    std::vector<std::uint32_t> offsets{0};

    void anadir(const orv::Value &nombre)
    {
        const std::string numero = nombre.type() == orv::Value::Type::Text
            ? std::string()
            : Consultas::LeerTexto(nombre).toUtf8().toStdString();
        // A text is taken byte for byte, not through QString, so bytes that are not UTF-8 survive;
        // other types are written out first.
        const std::string &texto = nombre.type() == orv::Value::Type::Text ? nombre.text() : numero;
        // Compared by subtraction before appending, so the sum cannot wrap and each end still fits
        // a 32-bit offset.
        if (texto.size() > std::numeric_limits<std::uint32_t>::max() - bytes.size())
            throw std::length_error("lista de nombres demasiado grande");
        bytes.append(texto);
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
    }
};

} // namespace

Nombres leer(orv::Connection &conexion, const std::function<void()> &abierta)
{
    orv::Recordset rs;
    rs.Open(
        Consultas::Nombres(), conexion, orv::adOpenKeyset, orv::adLockOptimistic, orv::adCmdText);
    if (abierta)
        abierta();
    Nombres out;
    auto guardadas = std::make_shared<orv::StoredRows>();
    const bool deUnaVez = rs.ReadStoredRows(Consultas::NombresComoGuardados(), *guardadas);
    if (orv::StoredRows::Texts textos; deUnaVez && guardadas->texts(1, textos)) {
        // The names where the database keeps them; each row is sifted as it
        // is read (listado()).
        out.bytes_ = textos.bytes;
        out.offsets_ = textos.offsets;
        out.propietario_ = guardadas->owner();
        out.guardadas_ = std::move(guardadas);
        return out;
    }
    // Names that are numbers, or texts kept once for many rows, or a query
    // read row by row: the listed rows copied.
    auto copias = std::make_shared<Copias>();
    if (deUnaVez) {
        // guardadas_ stays null from here on, so listado() takes every kept row as listed; text
        // and ID must be added together to share their position.
        for (std::size_t k = 0; k < guardadas->count(); ++k) {
            const orv::Value nombre = guardadas->value(1, k);
            std::int32_t id = 0;
            if (seLista(guardadas->value(0, k), nombre.isNull(), id)) {
                copias->anadir(nombre);
                out.ids_.push_back(id);
            }
        }
    } else {
        for (; !rs.Eof(); rs.MoveNext()) {
            const orv::Value nombre = rs.Fields(1);
            std::int32_t id = 0;
            if (seLista(rs.Fields(0), nombre.isNull(), id)) {
                copias->anadir(nombre);
                out.ids_.push_back(id);
            }
        }
    }
    rs.Close();
    // Taken only after the last append, as growth can move both buffers; moving the shared pointer
    // below leaves them where they are.
    out.bytes_ = copias->bytes.data();
    out.offsets_ = copias->offsets.data();
    out.propietario_ = std::move(copias);
    return out;
}

bool Nombres::todasListadas(
    const std::uint32_t *&textos, std::function<std::int32_t(std::size_t)> &ids) const
{
    const std::uint32_t *orden = nullptr;
    if (!guardadas_ || !guardadas_->textRows(orden))
        return false;
    const std::size_t n = filas();
    constexpr std::size_t kTramo = 1 << 16;
    std::atomic<bool> falta{false};
    orv::parallel::forEachTask(
        (n + kTramo - 1) / kTramo, orv::parallel::threadsFor(n, kTramo), [&](std::size_t t) {
            const std::size_t hasta = std::min(n, (t + 1) * kTramo);
            std::uint32_t texto = 0;
            std::int32_t id = 0;
            for (std::size_t k = t * kTramo; k < hasta && !falta; ++k)
                if (!listado(k, texto, id))
                    falta = true;
        });
    if (falta)
        return false;
    textos = orden;
    // Holds its own share of the rows, so it can outlive this object; the name counts as present
    // because the pass above found every row listed.
    ids = [guardadas = guardadas_](std::size_t k) {
        std::int64_t entero = 0;
        std::int32_t id = 0;
        if (guardadas->integer(0, k, entero))
            seListaEntero(entero, false, id);
        else
            seLista(guardadas->value(0, k), false, id);
        return id;
    };
    return true;
}

Lista::Lista(Nombres nombres)
    : nombres_(std::move(nombres))
{
    // Each range of rows is sifted into its own place, and the gaps that
    // the rows left out leave are closed after.
    const std::size_t n = nombres_.filas();
    constexpr std::size_t kTramo = 1 << 16;
    const std::size_t tramos = (n + kTramo - 1) / kTramo;
    std::vector<std::size_t> listadas(tramos);
    textos_.resize(n);
    ids_.resize(n);
    orv::parallel::forEachTask(tramos, orv::parallel::threadsFor(n, kTramo), [&](std::size_t t) {
        const std::size_t desde = t * kTramo;
        const std::size_t hasta = std::min(n, desde + kTramo);
        std::size_t w = desde;
        // Slot w advances only for a listed row, so the next row reuses the slot of one left out.
        // w never passes k, which keeps each task inside its own range.
        for (std::size_t k = desde; k < hasta; ++k)
            if (nombres_.listado(k, textos_[w], ids_[w]))
                ++w;
        listadas[t] = w - desde;
    });
    std::size_t fin = 0;
    for (std::size_t t = 0; t < tramos; ++t) {
        const std::size_t desde = t * kTramo;
        // Ranges move only downwards and in order, so an overlapping copy is sound. With 65,000
        // rows listed in the first range and 60,000 in the second, the second moves from 65,536 to
        // 65,000 and fin ends at 125,000.
        if (fin != desde) {
            std::copy_n(textos_.begin() + std::ptrdiff_t(desde), listadas[t],
                textos_.begin() + std::ptrdiff_t(fin));
            std::copy_n(ids_.begin() + std::ptrdiff_t(desde), listadas[t],
                ids_.begin() + std::ptrdiff_t(fin));
        }
        fin += listadas[t];
    }
    textos_.resize(fin);
    ids_.resize(fin);
    textos_.shrink_to_fit();
    ids_.shrink_to_fit();
}

} // namespace CargaNombres
