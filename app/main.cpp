// Orvendal: looks up scientific names in a name list: the one given on the
// command line (Tavrolin FICHERO.mdb, as the file manager opens a list), or
// else the one the settings name or the one beside the program.

#include "UbicacionBase.h"
#include "forms/Forms.h"
#include "frmMain.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

namespace {

const QString kUso = QStringLiteral("Uso: Tavrolin [FICHERO.mdb]\n"
                                    "Consulta nombres científicos en una lista taxonómica.\n"
                                    "\n"
                                    "Abre FICHERO.mdb, o si no se da, la lista que nombran los "
                                    "ajustes o Tavrolin.mdb\n"
                                    "en la carpeta del programa.\n"
                                    "\n"
                                    "  -h, --help     muestra esta ayuda y termina\n"
                                    "  -v, --version  muestra la versión y termina\n");

// True when the command line asks for the help or the version, which are
// answered before the window's application starts (they need no screen).
bool pideAyudaOVersion(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--")
            return false;
        if (a == "-h" || a == "--help" || a == "-v" || a == "--version")
            return true;
    }
    return false;
}

// Reads the command line. Returns the exit status when the program is to end
// here (help, version, bad usage), or -1 to go on.
int leerOrdenes(const QStringList &argumentos)
{
    QCommandLineParser ordenes;
    const QCommandLineOption ayuda({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    ordenes.addOption(ayuda);
    ordenes.addOption(version);
    if (!ordenes.parse(argumentos)) {
        std::fprintf(
            stderr, "Tavrolin: %s\n%s", qUtf8Printable(ordenes.errorText()), qUtf8Printable(kUso));
        return 2;
    }
    if (ordenes.isSet(ayuda)) {
        std::fputs(qUtf8Printable(kUso), stdout);
        return 0;
    }
    if (ordenes.isSet(version)) {
        std::printf("Tavrolin (Orvendal) %s\n"
                    "Copyright (C) 2026 los autores de Orvendal.\n"
                    "Licencia GPLv3+: GNU GPL versión 3 o posterior "
                    "<https://gnu.org/licenses/gpl.html>.\n"
                    "Esto es software libre: usted es libre de cambiarlo y redistribuirlo.\n"
                    "No hay NINGUNA GARANTÍA, hasta donde permite la ley.\n",
            ORV_VERSION);
        return 0;
    }
    const QStringList ficheros = ordenes.positionalArguments();
    if (ficheros.size() > 1 || (ficheros.size() == 1 && ficheros.front().isEmpty())) {
        std::fprintf(
            stderr, "Tavrolin: se abre una sola lista de nombres\n%s", qUtf8Printable(kUso));
        return 2;
    }
    if (!ficheros.isEmpty())
        UbicacionBase::usarFichero(ficheros.front());
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (pideAyudaOVersion(argc, argv)) {
        QStringList argumentos;
        for (int i = 0; i < argc; ++i)
            argumentos.append(QString::fromLocal8Bit(argv[i]));
        return leerOrdenes(argumentos);
    }
    orv::forms::prepareProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvendal"));
    QApplication::setApplicationVersion(QStringLiteral(ORV_VERSION));
    // Groups the window with its launcher (its desktop entry).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvendal.Orvendal"));
    orv::forms::useSpanish();
    if (const int fin = leerOrdenes(QApplication::arguments()); fin >= 0)
        return fin;

    frmMain ventana;
    ventana.Form_Load();
    ventana.show();
    return app.exec();
}
