#include "CargaNombres.h"

#include "Consultas.h"
#include "parallel/Parallel.h"
#include "sql/Recordset.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

namespace CargaNombres {

namespace {

// Texts copied into storage of the list's own.
struct Copias {
    std::string bytes;
    std::vector<std::uint32_t> offsets{0};

    void anadir(std::string_view texto)
    {
        if (texto.size() > std::numeric_limits<std::uint32_t>::max() - bytes.size())
            throw std::length_error("lista de nombres demasiado grande");
        bytes.append(texto);
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
    }
};

void anadirCopia(Copias &copias, const orv::Value &nombre)
{
    if (nombre.type() == orv::Value::Type::Text)
        copias.anadir(nombre.text());
    else
        copias.anadir(Consultas::LeerTexto(nombre).toUtf8().toStdString());
}

std::int32_t idDe(const orv::StoredRows &filas, std::size_t k, bool nombreNulo, bool &listado)
{
    std::int32_t id = 0;
    std::int64_t entero = 0;
    listado = filas.integer(0, k, entero) ? seLista(orv::Value(entero), nombreNulo, id)
                                          : seLista(filas.value(0, k), nombreNulo, id);
    return id;
}

} // namespace

bool seLista(const orv::Value &idLeido, bool nombreNulo, std::int32_t &id)
{
    bool valido = false;
    const std::int32_t leido = Consultas::LeerId(idLeido, &valido);
    if (!valido || nombreNulo)
        return false;
    id = leido;
    return true;
}

Nombres leer(orv::Connection &conexion, const std::function<void()> &abierta)
{
    orv::Recordset rs;
    rs.Open(
        Consultas::Nombres(), conexion, orv::adOpenKeyset, orv::adLockOptimistic, orv::adCmdText);
    if (abierta)
        abierta();
    Nombres out;
    auto copias = std::make_shared<Copias>();
    orv::StoredRows filas;
    orv::StoredRows::Texts textos;
    const bool deUnaVez = rs.ReadStoredRows(Consultas::NombresComoGuardados(), filas);
    if (deUnaVez && filas.texts(1, textos)) {
        // The names where the database keeps them; the rows are sifted on
        // several threads, each range written at its own start and the gaps
        // closed after.
        const std::size_t n = filas.count();
        constexpr std::size_t kTramo = 1 << 16;
        const std::size_t tramos = (n + kTramo - 1) / kTramo;
        std::vector<std::size_t> escritos(tramos);
        out.filas_.resize(n);
        out.ids_.resize(n);
        orv::parallel::forEachTask(
            tramos, orv::parallel::threadsFor(n, kTramo), [&](std::size_t t) {
                const std::size_t desde = t * kTramo;
                const std::size_t hasta = std::min(n, desde + kTramo);
                std::size_t w = desde;
                for (std::size_t k = desde; k < hasta; ++k) {
                    bool listado = false;
                    const std::int32_t id = idDe(filas, k, filas.isNull(1, k), listado);
                    if (listado) {
                        out.filas_[w] = filas.textRow(k);
                        out.ids_[w++] = id;
                    }
                }
                escritos[t] = w - desde;
            });
        std::size_t fin = 0;
        for (std::size_t t = 0; t < tramos; ++t) {
            const auto desde = static_cast<std::ptrdiff_t>(t * kTramo);
            const auto cuantos = static_cast<std::ptrdiff_t>(escritos[t]);
            std::copy_n(out.filas_.begin() + desde, cuantos,
                out.filas_.begin() + static_cast<std::ptrdiff_t>(fin));
            std::copy_n(out.ids_.begin() + desde, cuantos,
                out.ids_.begin() + static_cast<std::ptrdiff_t>(fin));
            fin += escritos[t];
        }
        out.filas_.resize(fin);
        out.ids_.resize(fin);
        out.bytes_ = textos.bytes;
        out.offsets_ = textos.offsets;
        out.propietario_ = filas.owner();
        return out;
    }
    if (deUnaVez) {
        // Taken at once, but names that are numbers or texts kept once for
        // many rows: copied.
        for (std::size_t k = 0; k < filas.count(); ++k) {
            bool listado = false;
            const orv::Value nombre = filas.value(1, k);
            const std::int32_t id = idDe(filas, k, nombre.isNull(), listado);
            if (listado) {
                anadirCopia(*copias, nombre);
                out.ids_.push_back(id);
            }
        }
    } else {
        for (; !rs.Eof(); rs.MoveNext()) {
            const orv::Value nombre = rs.Fields(1);
            std::int32_t id = 0;
            if (seLista(rs.Fields(0), nombre.isNull(), id)) {
                anadirCopia(*copias, nombre);
                out.ids_.push_back(id);
            }
        }
    }
    rs.Close();
    out.filas_.resize(out.ids_.size());
    for (std::size_t k = 0; k < out.filas_.size(); ++k)
        out.filas_[k] = static_cast<std::uint32_t>(k);
    out.bytes_ = copias->bytes.data();
    out.offsets_ = copias->offsets.data();
    out.propietario_ = std::move(copias);
    return out;
}

} // namespace CargaNombres
