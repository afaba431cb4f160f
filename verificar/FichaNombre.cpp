/*
 * Reads an entry through up to three queries on the shared connection and keeps the result by id,
 * so later calls for that id do not touch the database. A result is stored only when all its
 * queries have succeeded; after an exception the next call queries again.
 */
#include "FichaNombre.h"

#include "Consultas.h"
#include "sql/Recordset.h"

namespace verificar {

std::string Ficha::textoEstatus() const
{
    if (estatus == Consultas::kNombreCorrecto)
        return "Nombre correcto";
    if (estatus == Consultas::kSinonimo)
        return "Sinónimo";
    return {};
}

const Ficha &FichaNombre::leer(std::int32_t id)
{
    if (const auto it = leidas_.find(id); it != leidas_.end())
        return it->second;

    Ficha f;
    orv::Recordset rsTaxa;
    rsTaxa.Open(Consultas::Estatus(id), conexion_, orv::adOpenKeyset, orv::adLockOptimistic,
        orv::adCmdText);
    f.estatus = rsTaxa.Eof() ? 0 : Consultas::LeerEstatus(rsTaxa.Fields("Estatus"));
    // Closed here because the same recordset is opened again for the family.
    rsTaxa.Close();

    if (f.estatus == Consultas::kSinonimo) {
        orv::Recordset rsRelacionados;
        rsRelacionados.Open(Consultas::Validos(id), conexion_, orv::adOpenKeyset,
            orv::adLockOptimistic, orv::adCmdText);
        while (!rsRelacionados.Eof()) {
            const orv::Value nombre = rsRelacionados.Fields(0);
            if (!nombre.isNull())
                f.nombresCorrectos.push_back(Consultas::LeerTexto(nombre).toUtf8().toStdString());
            rsRelacionados.MoveNext();
        }
        rsRelacionados.Close();
    }

    rsTaxa.Open(Consultas::Familia(id), conexion_, orv::adOpenKeyset, orv::adLockOptimistic,
        orv::adCmdText);
    f.familia = rsTaxa.Eof()
        ? std::string()
        : Consultas::LeerTexto(rsTaxa.Fields("Familia")).toUtf8().toStdString();
    rsTaxa.Close();

    // References to the elements of an unordered_map survive later insertions, so a returned Ficha
    // stays valid as long as this object does.
    return leidas_.emplace(id, std::move(f)).first->second;
}

} // namespace verificar
