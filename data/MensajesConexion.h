// The texts of the two connection failures that the program recognises,
// shared by the window's message boxes and the batch checker's standard
// error.
#pragma once

#include <QString>

namespace MensajesConexion {

// The database is missing, unreadable, locked or damaged. `carpeta` is the
// folder where the database is expected.
inline QString noDisponible(const QString &carpeta)
{
    return QStringLiteral("Error en la conexión con la base de datos, asegurese de que la base de "
                          "datos está en la ruta ")
        + carpeta + QStringLiteral(" o no está en uso por otro usuario.");
}

// The database password was refused. `nombreBase` names the database.
inline QString contrasena(const QString &nombreBase)
{
    return QStringLiteral("Error en la conexión con la base de datos ") + nombreBase
        + QStringLiteral(", verifique la contraseña");
}

} // namespace MensajesConexion
