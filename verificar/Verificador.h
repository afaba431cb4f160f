// The batch checker from its arguments to its exit status: reads the
// options and the inputs, opens the name list, checks every row and writes
// one result row per input row, in input order, to `salida`. Messages go
// to `errores` only; nothing else is written anywhere.
#pragma once

#include "UbicacionBase.h"

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace verificar {

struct Entorno {
    std::istream &entrada; // read when no file, or "-", is given
    std::ostream &salida;
    std::ostream &errores;
    UbicacionBase::Base base; // the list when no --base is given: the window's
    bool progreso = false; // draw the progress bar on `errores`
};

// Exit statuses.
inline constexpr int kBien = 0; // the batch ran, whatever matched
inline constexpr int kSinBase = 1; // the database could not be opened or read
inline constexpr int kMalUso = 2; // bad options, or an input that cannot be read

// Runs the checker. `argumentos` leaves out the program's name. Never
// throws: a failure that is not one of the above (memory running out) is
// reported on `errores` with the status kSinBase.
int ejecutar(const std::vector<std::string> &argumentos, Entorno &entorno);

// The text of --help.
std::string ayuda();

} // namespace verificar
