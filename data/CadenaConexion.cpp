/*
 * Puts the connection text together from fixed keys and two UTF-8 values, each quoted on its own
 * with its closing semicolon added outside the quotes.
 */
#include "CadenaConexion.h"

#include "sql/Connection.h"

namespace CadenaConexion {

std::string construir(const QString &ruta, const QString &contrasena)
{
    return std::string("Provider=Microsoft.Jet.OLEDB.4.0; User ID=Admin; ")
        + "Data Source=" + orv::quoteConnectionValue(ruta.toUtf8().toStdString()) + ";"
        + "Jet OLEDB:Database Password="
        + orv::quoteConnectionValue(contrasena.toUtf8().toStdString()) + ";";
}

std::vector<std::string> tablas()
{
    return {"Taxa", "Relación"};
}

} // namespace CadenaConexion
