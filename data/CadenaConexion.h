// The connection string of the name list, the one text that opens it for the
// window and for the batch checker alike.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace CadenaConexion {

// "Provider=Microsoft.Jet.OLEDB.4.0; User ID=Admin; Data Source=<ruta>;Jet
// OLEDB:Database Password=<contrasena>;" with the path and the password
// quoted (orv::quoteConnectionValue), so that no character of theirs can
// change what the string says. UTF-8.
std::string construir(const QString &ruta, const QString &contrasena);

// The tables that the program's queries read (Consultas): Taxa and
// Relación. A connection opened with this string reads them at once
// (orv::Connection::ReadTablesAtOnce), so that their damage refuses the
// list when it opens; the list's other tables are read only if a query
// names them, so that none of them can slow or refuse the list.
std::vector<std::string> tablas();

} // namespace CadenaConexion
