// The checker's command line, read with QCommandLineParser: long options
// may be abbreviated to any unambiguous start ("--form=csv"), short ones
// bundled ("-qj4"), and "--" ends the options. Arguments that are neither
// options nor files are names to check.
#pragma once

#include "Salida.h"

#include <optional>
#include <string>
#include <vector>

namespace verificar {

// Bad usage: the message, without the program's name.
struct MalUso {
    std::string mensaje;
};

struct Opciones {
    std::optional<std::string> base;
    std::optional<std::string> columna;
    std::optional<std::string> hoja; // of a workbook: its name or number
    char delimitador = 0;
    std::optional<Salida::Formato> formato; // none: from the input
    std::optional<std::string> salida; // -o FILE
    bool silencio = false;
    unsigned hilos = 0; // 0: as many as the process may use
    bool todas = false;
    bool ayuda = false;
    bool version = false;
    // What to check, in order: files ("-" standard input) and names.
    struct Entrada {
        std::string texto;
        bool nombre = false;
    };
    std::vector<Entrada> entradas;
    bool tabla() const { return columna.has_value() || delimitador != 0; }
};

// Reads `args` (without the program's name). `esFichero` tells whether an
// argument names a file that exists. Throws MalUso.
Opciones leerOpciones(const std::vector<std::string> &args, bool (*esFichero)(const std::string &));

} // namespace verificar
