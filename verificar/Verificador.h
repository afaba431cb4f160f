// The batch checker from its arguments to its exit status: reads the
// options (Opciones), opens the inputs and the name list, and streams: each
// input row is read (LectorEntrada), checked (Comprobador, on several
// threads: Lote) and written (Salida) in input order as soon as it is
// ready. Messages go to `errores` only; nothing else is written anywhere.
#pragma once

#include "UbicacionBase.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace verificar {

struct Entorno {
    Entorno(std::istream &in, std::ostream &out, std::ostream &err, UbicacionBase::Base b,
        bool conProgreso = false)
        : entrada(in)
        , salida(out)
        , errores(err)
        , base(std::move(b))
        , progreso(conProgreso)
    {
    }
    std::istream &entrada; // read when no file, or "-", is given (unless entradaFd)
    std::ostream &salida;
    std::ostream &errores;
    UbicacionBase::Base base; // the list when no --base is given: the window's
    bool progreso = false; // draw the progress bar on `errores`
    int entradaFd = -1; // standard input as a descriptor, instead of `entrada`
    bool entradaCerrada = false; // standard input was closed when the program started
    bool entradaTerminal = false; // standard input is a terminal: say how to end it
    bool salidaTerminal = false; // standard output is a terminal: no workbook is written there
    const std::atomic<bool> *interrupcion = nullptr; // set by Ctrl-C
    std::function<std::size_t()> columnasTerminal; // the terminal's width, for the bar
};

// Exit statuses.
inline constexpr int kBien = 0; // the batch ran, whatever matched
inline constexpr int kSinBase = 1; // the database could not be opened or read
inline constexpr int kMalUso = 2; // bad options, or an input that cannot be read
inline constexpr int kSinSalida = 3; // the output could not be written
inline constexpr int kInterrumpido = 130; // Ctrl-C, after the rows written so far

// Runs the checker. `argumentos` leaves out the program's name. Never
// throws: a failure that is not one of the above (memory running out) is
// reported on `errores` with the status kSinBase.
int ejecutar(const std::vector<std::string> &argumentos, Entorno &entorno);

// The text of --help, and of --version.
std::string ayuda();
std::string version();

} // namespace verificar
