/*
 * Redraws one line in place by returning to its start and writing over it. The widest line so far
 * is remembered, both to cover leftovers and to wipe the line at the end.
 */
#include "Progreso.h"

#include <algorithm>

namespace verificar {

void Progreso::dibujar(const std::string &linea)
{
    std::string s = "\r" + linea;
    // Blanks cover the tail of a longer line: 20 after 28 adds 8.
    if (linea.size() < ancho_)
        s.append(ancho_ - linea.size(), ' ');
    ancho_ = std::max(ancho_, linea.size());
    err_ << s << std::flush;
    dibujado_ = true;
}

void Progreso::aviso(const std::string &texto)
{
    if (activo_)
        dibujar(texto);
}

void Progreso::avanzar(std::size_t hecho, std::size_t total, std::size_t filas)
{
    if (!activo_)
        return;
    const auto ahora = std::chrono::steady_clock::now();
    if (dibujado_ && ahora - ultimo_ < std::chrono::milliseconds(100))
        return;
    ultimo_ = ahora;
    constexpr std::size_t kAncho = 30;
    // A total of 0 counts as finished, which also avoids dividing by zero; 250 of 1000 bytes gives
    // 7 marks and 25 %.
    const std::size_t parte = total == 0 ? kAncho : std::min(kAncho, hecho * kAncho / total);
    const std::size_t porcentaje
        = total == 0 ? 100 : std::min<std::size_t>(100, hecho * 100 / total);
    dibujar("Verificando [" + std::string(parte, '#') + std::string(kAncho - parte, ' ') + "] "
        + std::to_string(porcentaje) + " %, " + std::to_string(filas) + " nombres");
}

void Progreso::terminar()
{
    if (activo_ && dibujado_)
        err_ << '\r' << std::string(ancho_, ' ') << '\r' << std::flush;
    activo_ = false;
}

} // namespace verificar
