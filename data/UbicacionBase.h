// Where the name list is: the database file that the program and the batch
// checker open, its password, and the folder that the missing-file message
// names.
//
// By default the list is Tavrolin.mdb in the program's folder, without a
// password. The settings file (~/.config/Orvendal/Orvendal.conf, then
// /etc/xdg/Orvendal/Orvendal.conf for every user of the machine) may name
// another file as BaseDatos/Ruta and a password as BaseDatos/Contrasena.
#pragma once

#include <QString>

namespace UbicacionBase {

// The file name of the list in the program's folder.
inline const QString kNombreArchivo = QStringLiteral("Tavrolin.mdb");

struct Base {
    // The path to open (UTF-8); empty when there is no file to open, for the
    // program's folder could not be found. Never a file made up at the root.
    QString ruta;
    // The database password; empty when none is set.
    QString contrasena;
    // The folder that the missing-file message names: the folder of `ruta`
    // as the user reads it, or what is known of the program's path.
    QString carpeta;
    // The file as the user reads it (`ruta` may be a /proc/self/fd path).
    QString archivo;
};

// Names the list given on the command line (Tavrolin FICHERO.mdb): from then
// on leer() gives that file in place of the settings' or the program
// folder's list, with the settings' password, and the missing-file message
// names its folder. A relative path is taken from the current folder.
void usarFichero(const QString &ruta);

// Reads the settings and gives the database to open: the file named by
// usarFichero when there is one, else BaseDatos/Ruta when it
// is set and not empty (a leading "~/" is the home folder, a relative path
// is taken from the home folder), else Tavrolin.mdb in the program's folder;
// BaseDatos/Contrasena, else the empty password. Paths use '/' throughout.
Base leer();

// What the name box tells of the list loaded: "40 000 nombres — /ruta/Tavrolin.mdb"
// (groups of three digits apart with a space from five digits on, as Spanish
// writes numbers; "1 nombre" for one).
QString resumen(qint64 nombres, const QString &archivo);

} // namespace UbicacionBase
