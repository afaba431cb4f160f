/*
 * Gathers what is shown of an entry from three queries prepared in the constructor, and keeps the
 * result by ID. The status is read first because it decides whether the correct names are queried
 * at all; the family comes last, through the same recordset, closed in between.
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

FichaNombre::FichaNombre(orv::Connection &conexion)
    : estatus_(conexion, Consultas::Estatus)
    , validos_(conexion, Consultas::Validos)
    , familia_(conexion, Consultas::Familia)
{
}

const Ficha &FichaNombre::leer(std::int32_t id)
{
    // The reference returned points into the map, whose elements stay in place as it grows, so
    // earlier ones remain valid while this object lives.
    if (const auto it = leidas_.find(id); it != leidas_.end())
        return it->second;

    Ficha f;
    orv::Recordset rsTaxa;
    rsTaxa.Open(estatus_, id);
    f.estatus = rsTaxa.Eof() ? 0 : Consultas::LeerEstatus(rsTaxa.Fields("Estatus"));
    rsTaxa.Close();

    if (f.estatus == Consultas::kSinonimo) {
        orv::Recordset rsRelacionados;
        rsRelacionados.Open(validos_, id);
        while (!rsRelacionados.Eof()) {
            const orv::Value nombre = rsRelacionados.Fields(0);
            if (!nombre.isNull())
                f.nombresCorrectos.push_back(Consultas::LeerTexto(nombre).toUtf8().toStdString());
            rsRelacionados.MoveNext();
        }
        rsRelacionados.Close();
    }

    rsTaxa.Open(familia_, id);
    f.familia = rsTaxa.Eof()
        ? std::string()
        : Consultas::LeerTexto(rsTaxa.Fields("Familia")).toUtf8().toStdString();
    rsTaxa.Close();

    // Stored only once all the queries are done: if one throws, nothing is kept and the next call
    // reads the entry again.
    return leidas_.emplace(id, std::move(f)).first->second;
}

} // namespace verificar
