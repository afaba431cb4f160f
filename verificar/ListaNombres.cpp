#include "ListaNombres.h"

#include "Consultas.h"
#include "jet/TableData.h"
#include "sql/Recordset.h"

#include <stdexcept>

namespace verificar {

namespace {

orv::Value valorGuardado(const orv::ColumnData &columna, std::size_t fila)
{
    if (columna.isNull(fila))
        return {};
    switch (columna.type()) {
    case orv::ColumnData::Type::Integer:
        return orv::Value(columna.integer(fila));
    case orv::ColumnData::Type::Real:
        return orv::Value(columna.real(fila));
    case orv::ColumnData::Type::Text:
        return orv::Value(columna.text(fila));
    }
    return {};
}

std::int32_t idDe(const orv::ColumnData &ids, std::size_t fila, bool *valido)
{
    if (ids.type() == orv::ColumnData::Type::Integer && !ids.isNull(fila)) {
        const std::int64_t v = ids.integer(fila);
        *valido = v >= INT32_MIN && v <= INT32_MAX;
        return static_cast<std::int32_t>(*valido ? v : 0);
    }
    return Consultas::LeerId(valorGuardado(ids, fila), valido);
}

// The names query's rows without its order: the checker looks names up by
// key and puts the few it gives in name order itself (Comprobador), so the
// whole list need not be sorted.
const char *const kNombresSinOrden = "SELECT Taxa.ID, Taxa.Taxa FROM Taxa;";

} // namespace

void ListaNombres::vaciar()
{
    guardados_.reset();
    bytes_ = nullptr;
    offsetsTabla_ = nullptr;
    filaTabla_ = {};
    arena_ = {};
    offsets_.assign(1, 0);
    ids_ = {};
}

std::size_t ListaNombres::bytesPropios() const
{
    return arena_.capacity() + offsets_.capacity() * sizeof(std::uint32_t)
        + ids_.capacity() * sizeof(std::int32_t) + filaTabla_.capacity() * sizeof(std::uint32_t);
}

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
    vaciar();
    try {
        orv::Recordset rsNombres;
        rsNombres.Open(
            kNombresSinOrden, conexion, orv::adOpenKeyset, orv::adLockOptimistic, orv::adCmdText);
        orv::Recordset::StoredRows filas;
        const bool guardadas = rsNombres.ReadStoredRows(filas);
        if (guardadas
            && (filas.columns.at(1)->type() != orv::ColumnData::Type::Text
                || !filas.columns.at(1)->holdsText())) {
            // Numbers as names, or a column of a few texts kept once each.
            for (std::size_t k = 0; k < filas.count; ++k) {
                bool valido = false;
                const std::int32_t id = idDe(*filas.columns.at(0), filas.row(k), &valido);
                const orv::Value nombre = valorGuardado(*filas.columns.at(1), filas.row(k));
                if (valido && !nombre.isNull())
                    anadir(Consultas::LeerTexto(nombre).toUtf8().toStdString(), id);
            }
        } else if (guardadas) {
            // The names where the database keeps them.
            const orv::ColumnData &ids = *filas.columns.at(0);
            const orv::ColumnData &nombres = *filas.columns.at(1);
            guardados_ = rsNombres.StoredTexts();
            bytes_ = nombres.textBytes().data();
            offsetsTabla_ = nombres.textOffsets();
            ids_.reserve(filas.count);
            bool todas = filas.rows == nullptr && filas.first == 0;
            for (std::size_t k = 0; k < filas.count; ++k) {
                const std::size_t fila = filas.row(k);
                bool valido = false;
                const std::int32_t id = idDe(ids, fila, &valido);
                if (!valido || nombres.isNull(fila)) {
                    if (todas) {
                        todas = false;
                        filaTabla_.reserve(filas.count);
                        for (std::size_t j = 0; j < ids_.size(); ++j)
                            filaTabla_.push_back(static_cast<std::uint32_t>(j));
                    }
                    continue;
                }
                if (!todas)
                    filaTabla_.push_back(static_cast<std::uint32_t>(fila));
                ids_.push_back(id);
            }
            filaTabla_.shrink_to_fit();
        }
        while (!rsNombres.Eof()) {
            const orv::Value nombre = rsNombres.Fields(1);
            bool idValido = false;
            const std::int32_t id = Consultas::LeerId(rsNombres.Fields(0), &idValido);
            if (!nombre.isNull() && idValido) {
                if (bytes_ != nullptr)
                    throw std::logic_error("nombres leídos de dos maneras");
                if (nombre.type() == orv::Value::Type::Text)
                    anadir(nombre.text(), id);
                else
                    anadir(Consultas::LeerTexto(nombre).toUtf8().toStdString(), id);
            }
            rsNombres.MoveNext();
        }
        rsNombres.Close();
    } catch (...) {
        vaciar();
        throw;
    }
}

} // namespace verificar
