// orvendal-verificar: checks a batch of names against the name list of the
// window, from files or standard input to standard output.
#include "Verificador.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <unistd.h>

#include <iostream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::ios::sync_with_stdio(false);

    std::vector<std::string> argumentos(argv + 1, argv + argc);

    verificar::Entorno entorno{std::cin, std::cout, std::cerr, {}, false};
    const QString carpeta = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    entorno.base.carpeta = carpeta;
    entorno.base.ruta
        = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/Tavrolin.mdb");
    entorno.base.contrasena = QSettings(QStringLiteral("Orvendal"), QStringLiteral("Orvendal"))
                                  .value(QStringLiteral("BaseDatos/Contrasena"), QString())
                                  .toString();
    // The bar only when the rows themselves do not go to the terminal.
    entorno.progreso = isatty(STDERR_FILENO) == 1 && isatty(STDOUT_FILENO) == 0;
    return verificar::ejecutar(argumentos, entorno);
}
