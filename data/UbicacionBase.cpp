/*
 * Settles which database file to open from three sources in order: the file chosen with
 * usarFichero, the settings, the program's folder. The choice sits in a function-local static, so
 * it must be made before the leer() it is to affect. The password comes from the settings
 * whichever source wins.
 */
#include "UbicacionBase.h"

#include "forms/ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace UbicacionBase {

namespace {

QString enCarpeta(const QString &carpeta, const QString &nombre)
{
    return carpeta.endsWith(QLatin1Char('/')) ? carpeta + nombre
                                              : carpeta + QLatin1Char('/') + nombre;
}

// The home folder goes in before the relative test, so "~/a.mdb" is already absolute there;
// "~otro/a.mdb" is not expanded and lands under home.
QString rutaDeAjuste(QString ruta)
{
    ruta = QDir::fromNativeSeparators(ruta);
    if (ruta == QLatin1String("~") || ruta.startsWith(QLatin1String("~/")))
        ruta = QDir::homePath() + ruta.mid(1);
    if (QDir::isRelativePath(ruta))
        ruta = enCarpeta(QDir::homePath(), ruta);
    return QDir::cleanPath(ruta);
}

// The list named on the command line; empty when none is.
QString &ficheroElegido()
{
    static QString ruta;
    return ruta;
}

} // namespace

void usarFichero(const QString &ruta)
{
    // Made absolute now, so a later change of the current folder cannot alter it; an empty path
    // withdraws the choice.
    ficheroElegido() = ruta.isEmpty() ? QString() : QFileInfo(ruta).absoluteFilePath();
}

Base leer()
{
    const QSettings ajustes(QStringLiteral("Orvendal"), QStringLiteral("Orvendal"));
    Base base;
    base.contrasena = ajustes.value(QStringLiteral("BaseDatos/Contrasena"), QString()).toString();
    if (!ficheroElegido().isEmpty()) {
        base.ruta = ficheroElegido();
        base.archivo = base.ruta;
        base.carpeta = QFileInfo(base.ruta).path();
        return base;
    }
    const QString ruta = ajustes.value(QStringLiteral("BaseDatos/Ruta"), QString()).toString();
    if (!ruta.trimmed().isEmpty()) {
        base.ruta = rutaDeAjuste(ruta);
        base.archivo = base.ruta;
        base.carpeta = QFileInfo(base.ruta).path();
        return base;
    }
    const QString carpeta = orv::forms::programFolderForOpening();
    if (carpeta.isEmpty()) {
        base.carpeta = orv::forms::programPathKnown();
        return base;
    }
    base.ruta = enCarpeta(carpeta, kNombreArchivo);
    base.carpeta = orv::forms::programFolder();
    base.archivo = enCarpeta(base.carpeta, kNombreArchivo);
    return base;
}

QString resumen(qint64 nombres, const QString &archivo)
{
    QString cifras = QString::number(nombres);
    if (cifras.size() > 4) {
        // Goes from right to left, so an insertion leaves the positions still to visit unchanged:
        // 1234567 becomes "1234 567" at i = 4, then "1 234 567" at i = 1.
        for (qsizetype i = cifras.size() - 3; i > 0 && cifras.at(i - 1).isDigit(); i -= 3)
            cifras.insert(i, QLatin1Char(' '));
    }
    return cifras + (nombres == 1 ? QStringLiteral(" nombre — ") : QStringLiteral(" nombres — "))
        + archivo;
}

} // namespace UbicacionBase
