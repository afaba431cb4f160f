/*
 * Scores every candidate against the written name, then narrows them by a fixed series of filters.
 * elegir puts all the indexes in `quedan`, and the filters work one after another on that shared
 * list, so an earlier rule outweighs a later one. More than one index can be left at the end, and
 * `regla` is then empty.
 */
#include "Eleccion.h"

#include "Consultas.h"

namespace verificar {

bool rangosAcuerdan(const NombreAnalizado &escrito, const NombreAnalizado &entrada)
{
    // Levels that just one of the names has are not compared. Written {"", "var."} agrees with an
    // entry's {"subsp.", "var."}, but a written "var." does not agree with an entry's empty
    // marker.
    const std::size_t n = std::min(escrito.rangos.size(), entrada.rangos.size());
    for (std::size_t k = 0; k < n; ++k)
        if (!escrito.rangos[k].empty() && escrito.rangos[k] != entrada.rangos[k])
            return false;
    return true;
}

Eleccion elegir(const NombreAnalizado &escrito, std::vector<Candidato> &candidatos,
    const std::function<std::int16_t(std::uint32_t fila)> &estatus)
{
    const Autoria autoria = leerAutoria(escrito.autoria);
    Eleccion e;
    for (std::size_t k = 0; k < candidatos.size(); ++k) {
        Candidato &c = candidatos[k];
        c.rangoIgual = rangosAcuerdan(escrito, c.analizado);
        c.acuerdo = acuerdoAutoria(autoria, leerAutoria(c.analizado.autoria));
        e.quedan.push_back(k);
    }
    // Keeps the entries for which `bueno` holds, when some do and not all.
    const auto filtrar
        = [&](const char *regla, const std::function<bool(const Candidato &)> &bueno) {
              if (e.quedan.size() < 2)
                  return;
              std::vector<std::size_t> si;
              for (const std::size_t k : e.quedan)
                  if (bueno(candidatos[k]))
                      si.push_back(k);
              // A rule that nobody meets, or that all meet, changes nothing, so a filter never
              // empties `quedan`.
              if (!si.empty() && si.size() < e.quedan.size()) {
                  e.quedan = std::move(si);
                  if (e.quedan.size() == 1)
                      e.regla = regla;
              }
          };
    if (!autoria.vacia()) {
        // Starting at 0 skips the rule when no candidate scores 1 or more, instead of keeping the
        // least bad.
        int mejor = 0;
        for (const std::size_t k : e.quedan)
            mejor = std::max(mejor, candidatos[k].acuerdo);
        if (mejor >= 1)
            filtrar("autoría", [&](const Candidato &c) { return c.acuerdo == mejor; });
    }
    filtrar("rango", [](const Candidato &c) { return c.rangoIgual; });
    filtrar("híbrido", [&](const Candidato &c) {
        return c.analizado.hibrido == escrito.hibrido
            && c.analizado.hibridoGenero == escrito.hibridoGenero;
    });
    filtrar("calificador",
        [&](const Candidato &c) { return c.analizado.calificador == escrito.calificador; });
    // filtrar returns before calling `estatus` when one candidate is left, so no status is looked
    // up needlessly.
    if (autoria.vacia())
        filtrar("estatus",
            [&](const Candidato &c) { return estatus(c.fila) == Consultas::kNombreCorrecto; });
    return e;
}

} // namespace verificar
