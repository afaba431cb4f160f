// The connection string of the name list, the one text that opens it for the
// window and for the batch checker alike.
#pragma once

#include <QString>

#include <string>

namespace CadenaConexion {

// "Provider=Microsoft.Jet.OLEDB.4.0; User ID=Admin; Data Source=<ruta>;Jet
// OLEDB:Database Password=<contrasena>;" with the path and the password
// quoted (orv::quoteConnectionValue), so that no character of theirs can
// change what the string says. UTF-8.
std::string construir(const QString &ruta, const QString &contrasena);

} // namespace CadenaConexion
