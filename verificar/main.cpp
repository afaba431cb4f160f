// orvendal-verificar: checks a batch of names against the name list of the
// window, from files, arguments or standard input to standard output.
#include "Verificador.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <iostream>

namespace {

std::atomic<bool> interrupcion{false};

extern "C" void alInterrumpir(int)
{
    interrupcion.store(true);
}

// A standard descriptor closed by the caller is taken by /dev/null before
// anything else can be opened on its number (so that no file of ours is
// read or written in its place); `modo` O_RDONLY for standard output makes
// every write to it fail, as it would have. True when it was closed.
bool ocuparSiCerrado(int fd, int modo)
{
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return false;
    const int nuevo = ::open("/dev/null", modo);
    if (nuevo >= 0 && nuevo != fd) {
        ::dup2(nuevo, fd);
        ::close(nuevo);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bool entradaCerrada = ocuparSiCerrado(STDIN_FILENO, O_RDONLY);
    ocuparSiCerrado(STDOUT_FILENO, O_RDONLY);
    ocuparSiCerrado(STDERR_FILENO, O_WRONLY);

    QCoreApplication app(argc, argv);
    std::ios::sync_with_stdio(false);

    // Ctrl-C: the rows done are written, the bar wiped, and the status is
    // 130. Reads of a terminal or a pipe wait in short steps to see it.
    struct sigaction sa { };
    sa.sa_handler = alInterrumpir;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);

    std::vector<std::string> argumentos(argv + 1, argv + argc);

    // The window's list: Tavrolin.mdb in the program's folder unless the
    // settings name another, with the settings' password.
    verificar::Entorno entorno{std::cin, std::cout, std::cerr, UbicacionBase::leer(), false};
    entorno.entradaFd = STDIN_FILENO;
    entorno.entradaCerrada = entradaCerrada;
    entorno.entradaTerminal = ::isatty(STDIN_FILENO) == 1;
    entorno.salidaTerminal = ::isatty(STDOUT_FILENO) == 1;
    entorno.interrupcion = &interrupcion;
    // The bar only when the rows themselves do not go to the terminal.
    entorno.progreso = ::isatty(STDERR_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 0;
    entorno.columnasTerminal = [] {
        winsize w{};
        return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &w) == 0 ? std::size_t{w.ws_col} : std::size_t{0};
    };
    const int estado = verificar::ejecutar(argumentos, entorno);
    std::cout.flush();
    std::cerr.flush();
    return estado;
}
