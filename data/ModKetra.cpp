/*
 * Opens the database into a connection holder and turns every standard exception into a return
 * value, with a message for two recognised causes. A successful open of the shared connection also
 * stores its arguments, which Verificar_Conexion uses to open it again when it is found closed.
 * Before any such success there is nothing to repeat, so that check answers false without a
 * message.
 */
#include "ModKetra.h"

#include "CadenaConexion.h"
#include "MensajesConexion.h"

#include "forms/Forms.h"
#include "jet/ComError.h"

#include <memory>

namespace ModKetra {

orv::AutoNew<orv::Connection> cnnBaseDatos;

namespace {
// What the last successful Abrir_Conexion was given, to open the same
// database again when the shared connection is found closed.
struct LastOpen {
    bool valid = false;
    QString ruta, contrasena, nombre, carpeta;
};
LastOpen &lastOpen()
{
    static LastOpen last;
    return last;
}
} // namespace

std::int16_t Abrir_Conexion(const QString &RutaBase, const QString &Contrasena,
    orv::AutoNew<orv::Connection> &Conexion, const QString &NombreBase, const QString &Carpeta)
{
    try {
        const std::string cadena = CadenaConexion::construir(RutaBase, Contrasena);
        Conexion.reset(std::make_unique<orv::Connection>());
        Conexion->ReadTablesAtOnce(CadenaConexion::tablas());
        Conexion->Open(cadena, std::string(), std::string(), -1);
        // Compares addresses: opening into another holder leaves the stored arguments alone, so a
        // later reopening cannot switch databases.
        if (&Conexion == &cnnBaseDatos)
            lastOpen() = LastOpen{true, RutaBase, Contrasena, NombreBase, Carpeta};
        return -1;
    } catch (const orv::ComError &e) {
        if (e.number() == orv::hr::kUnspecifiedError) {
            orv::forms::MsgBox(MensajesConexion::noDisponible(
                                   Carpeta.isEmpty() ? orv::forms::programFolder() : Carpeta),
                orv::forms::vbInformation, kTitulo);
        } else if (e.number() == orv::hr::kAuthenticationFailed) {
            orv::forms::MsgBox(
                MensajesConexion::contrasena(NombreBase), orv::forms::vbInformation, kTitulo);
        }
    } catch (const std::exception &) {
        // Any other failure: nothing is shown, the caller sees false.
    }
    return 0;
}

bool Verificar_Conexion()
{
    if (cnnBaseDatos->State() != 0)
        return true;
    // A copy, because Abrir_Conexion takes these strings by reference and replaces the stored ones
    // when it succeeds.
    const LastOpen last = lastOpen();
    if (!last.valid)
        return false;
    return Abrir_Conexion(last.ruta, last.contrasena, cnnBaseDatos, last.nombre, last.carpeta) != 0;
}

} // namespace ModKetra
