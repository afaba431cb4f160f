/*
 * Fills the list from the names query, joining the texts end to end in one buffer with an array of
 * offsets that marks where each stops. Loading starts from an empty list and returns to one on
 * failure, so a half-read list is never left behind.
 */
#include "ListaNombres.h"

#include "Consultas.h"
#include "sql/Recordset.h"

#include <stdexcept>

namespace verificar {

void ListaNombres::anadir(std::string_view nombre, std::int32_t id)
{
    // Offsets are 32-bit; the check comes before any change, so a refused name leaves the list as
    // it was.
    if (arena_.size() + nombre.size() > UINT32_MAX)
        throw std::length_error("lista de nombres demasiado grande");
    arena_.append(nombre);
    offsets_.push_back(static_cast<std::uint32_t>(arena_.size()));
    ids_.push_back(id);
}

void ListaNombres::cargar(orv::Connection &conexion)
{
    arena_.clear();
    // The leading 0 is the start of row 0: row k spans offsets k to k + 1.
    offsets_.assign(1, 0);
    ids_.clear();
    try {
        orv::Recordset rsNombres;
        rsNombres.Open(Consultas::Nombres(), conexion, orv::adOpenKeyset, orv::adLockOptimistic,
            orv::adCmdText);
        while (!rsNombres.Eof()) {
            const orv::Value nombre = rsNombres.Fields(1);
            bool idValido = false;
            const std::int32_t id = Consultas::LeerId(rsNombres.Fields(0), &idValido);
            if (!nombre.isNull() && idValido) {
                if (nombre.type() == orv::Value::Type::Text)
                    anadir(nombre.text(), id);
                else
                    anadir(Consultas::LeerTexto(nombre).toUtf8().toStdString(), id);
            }
            rsNombres.MoveNext();
        }
        rsNombres.Close();
    } catch (...) {
        arena_.clear();
        offsets_.assign(1, 0);
        ids_.clear();
        throw;
    }
}

} // namespace verificar
