// orvendal-verificar: checks a batch of names against the name list of the
// window, from files or standard input to standard output.
#include "Verificador.h"

#include <QCoreApplication>

#include <unistd.h>

#include <iostream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::ios::sync_with_stdio(false);

    std::vector<std::string> argumentos(argv + 1, argv + argc);

    // The window's list: Tavrolin.mdb in the program's folder unless the
    // settings name another, with the settings' password.
    verificar::Entorno entorno{std::cin, std::cout, std::cerr, UbicacionBase::leer(), false};
    // The bar only when the rows themselves do not go to the terminal.
    entorno.progreso = isatty(STDERR_FILENO) == 1 && isatty(STDOUT_FILENO) == 0;
    return verificar::ejecutar(argumentos, entorno);
}
