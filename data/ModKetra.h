// The one database connection of the program and the two routines that deal
// with it.
#pragma once

#include "sql/AutoNew.h"
#include "sql/Connection.h"

#include <QString>

#include <cstdint>

namespace ModKetra {

// The shared connection: made (closed) on first use, opened at start-up by
// Abrir_Conexion, never closed by the program.
extern orv::AutoNew<orv::Connection> cnnBaseDatos;

// Opens the database file `RutaBase` with the database password `Contrasena`
// into a new connection that replaces what `Conexion` held. Returns -1 when
// the connection is open, 0 after any failure, which it never passes on:
// a missing, unreadable, locked or damaged file (or an empty `RutaBase`:
// no file to open) shows the message that names `Carpeta`, the folder of
// the file as the user reads it (empty: the program's folder); a wrong
// password shows the message that names `NombreBase`; any other failure
// shows nothing. The message box is modal. The path and password go into
// the connection string quoted, so that no character of theirs can change
// what the string says.
std::int16_t Abrir_Conexion(const QString &RutaBase, const QString &Contrasena,
    orv::AutoNew<orv::Connection> &Conexion, const QString &NombreBase,
    const QString &Carpeta = QString());

// Makes sure that cnnBaseDatos is open. A closed connection is opened again
// with the arguments of the last successful Abrir_Conexion; returns false
// when that fails (its message has been shown), and the caller then runs no
// query.
[[nodiscard]] bool Verificar_Conexion();

// The program's title: the window caption and the title of every message.
inline const QString kTitulo = QStringLiteral("Orvendal");

} // namespace ModKetra
