// Choosing among the entries that a written name found: rules tried in
// order, each keeping only the entries that agree best with the name,
// when any do, until one entry is left.
//   1. autoría: the authorship written (Autoria: the highest agreement
//      above "none" wins);
//   2. rango: the rank markers written (a marker not written agrees with
//      any);
//   3. híbrido: the hybrid sign written or not;
//   4. calificador: a qualifier that the entry itself carries;
//   5. estatus: when no authorship is written, the accepted name (status
//      2) over synonyms.
#pragma once

#include "AnalisisNombre.h"
#include "Autoria.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace verificar {

struct Candidato {
    std::uint32_t fila = 0;
    NombreAnalizado analizado; // the entry's name read
    int acuerdo = -1; // acuerdoAutoria with the written name
    bool rangoIgual = true; // its markers agree with the written ones
};

struct Eleccion {
    std::vector<std::size_t> quedan; // indexes into the candidates, in their order
    std::string regla; // the rule that left one ("autoría", ...), or empty
};

// Fills each candidate's `acuerdo` and `rangoIgual` and chooses. `estatus`
// gives an entry's status (read only when rule 5 is reached).
Eleccion elegir(const NombreAnalizado &escrito, std::vector<Candidato> &candidatos,
    const std::function<std::int16_t(std::uint32_t fila)> &estatus);

// Whether the markers of `entrada` agree with those written in `escrito`.
bool rangosAcuerdan(const NombreAnalizado &escrito, const NombreAnalizado &entrada);

} // namespace verificar
