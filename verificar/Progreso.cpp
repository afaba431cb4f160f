/*
 * Draws a progress line that overwrites itself on one terminal row. `avanzar` limits how often it
 * draws and measures the time, `linea` turns the figures into text without touching an object, and
 * `dibujar` fits, pads and writes it. `dibujar` and `terminar` share the width of the last line
 * drawn, so that a shorter line or the final wipe covers what is still on screen. Once `terminar`
 * has run, `aviso` and `avanzar` do nothing.
 */
#include "Progreso.h"

#include "text/DisplayWidth.h"

#include <algorithm>
#include <cmath>

namespace verificar {

std::string agrupar(std::uint64_t n)
{
    std::string d = std::to_string(n), out;
    for (std::size_t i = 0; i < d.size(); ++i) {
        // A dot goes in where the digits still to come are a multiple of three: in "1234567" six
        // remain at i = 1 and three at i = 4.
        if (i > 0 && (d.size() - i) % 3 == 0)
            out += '.';
        out += d[i];
    }
    return out;
}

namespace {

std::string duracion(double s)
{
    // Negative times count as 0. 65 s gives "1:05" and 3725 s gives "1:02:05".
    const auto t = static_cast<long long>(std::lround(std::max(0.0, s)));
    char buf[32];
    if (t >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", t / 3600, t / 60 % 60, t % 60);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", t / 60, t % 60);
    return buf;
}

} // namespace

Progreso::Progreso(std::ostream &err, bool activo, std::function<std::size_t()> columnas)
    : err_(err)
    , activo_(activo)
    , columnas_(std::move(columnas))
    , inicio_(std::chrono::steady_clock::now())
{
}

std::size_t Progreso::ancho() const
{
    const std::size_t c = columnas_ ? columnas_() : 0;
    return c == 0 ? 80 : c;
}

std::string Progreso::linea(std::uint64_t hecho, std::uint64_t total, std::size_t filas,
    std::size_t totalFilas, double segundos, std::size_t ancho)
{
    // One column short of the width, so that the cursor never wraps.
    const std::size_t sitio = ancho > 1 ? ancho - 1 : 0;
    // -1 means the share is unknown, which leaves out percentage, bar and time left. A known
    // number of rows goes before the bytes read.
    double parte = -1;
    if (totalFilas > 0)
        parte = std::min(1.0, static_cast<double>(filas) / static_cast<double>(totalFilas));
    else if (total > 0)
        parte = std::min(1.0, static_cast<double>(hecho) / static_cast<double>(total));
    const std::string filasHechas = totalFilas > 0
        ? agrupar(filas) + "/" + agrupar(totalFilas) + " filas"
        : agrupar(filas) + " filas";
    std::string ritmo, quedan;
    if (segundos > 0.5 && filas > 0) {
        ritmo = ", " + agrupar(static_cast<std::uint64_t>(static_cast<double>(filas) / segundos))
            + "/s";
        // In proportion: 30 s for a quarter leaves 30 * 0.75 / 0.25 = 90 s, "1:30". At 1 % or less
        // the division would make the estimate jump about.
        if (parte > 0.01 && parte < 1)
            quedan = ", quedan " + duracion(segundos * (1 - parte) / parte);
    }
    const std::string porcentaje
        = parte >= 0 ? std::to_string(static_cast<int>(parte * 100)) + " % " : std::string();
    // What fits, the least needed left out first: the rate, then the time
    // left; the bar takes the room that is left (10 to 30 columns).
    const std::string inicio = "Verificando ";
    const std::string conQuedan = std::string(filasHechas).append(quedan);
    const std::string conRitmo = std::string(filasHechas).append(ritmo).append(quedan);
    for (const std::string &datos : {conRitmo, conQuedan, filasHechas}) {
        const std::string sinBarra = std::string(inicio).append(porcentaje).append(datos);
        const std::size_t fijo = orv::text::displayWidth(sinBarra);
        if (fijo > sitio)
            continue;
        std::string barra;
        // The 3 columns are the brackets and the blank after them. With `sitio` 79 and `fijo` 40,
        // n is min(30, 36) = 30, and half done fills 15.
        if (parte >= 0 && sitio >= fijo + 3 + 10) {
            const std::size_t n = std::min<std::size_t>(30, sitio - fijo - 3);
            const auto llenas = static_cast<std::size_t>(parte * static_cast<double>(n));
            barra.append("[").append(llenas, '#').append(n - llenas, ' ').append("] ");
        }
        return std::string(inicio).append(barra).append(porcentaje).append(datos);
    }
    // Not even the shortest form fits, so it is cut to the width.
    return orv::text::fitToWidth(inicio + porcentaje + filasHechas, sitio);
}

void Progreso::dibujar(const std::string &texto)
{
    const std::string l = orv::text::fitToWidth(texto, ancho() > 1 ? ancho() - 1 : 0);
    const std::size_t w = orv::text::displayWidth(l);
    std::string s = "\r" + l;
    // Blanks cover the tail of a longer line drawn before.
    if (w < anchoDibujado_)
        s.append(anchoDibujado_ - w, ' ');
    anchoDibujado_ = w;
    err_ << s << std::flush;
    dibujado_ = true;
}

void Progreso::aviso(const std::string &texto)
{
    if (activo_)
        dibujar(texto);
}

void Progreso::avanzar(
    std::uint64_t hecho, std::uint64_t total, std::size_t filas, std::size_t totalFilas)
{
    if (!activo_)
        return;
    const auto ahora = std::chrono::steady_clock::now();
    // The clock starts again at the first call, so that time spent before the rows does not lower
    // the rate.
    if (!empezado_) {
        empezado_ = true;
        inicio_ = ahora;
    }
    if (dibujado_ && ahora - ultimo_ < std::chrono::milliseconds(100))
        return;
    ultimo_ = ahora;
    const double s = std::chrono::duration<double>(ahora - inicio_).count();
    dibujar(linea(hecho, total, filas, totalFilas, s, ancho()));
}

void Progreso::terminar()
{
    // `activo_` is cleared below, so the destructor's call after an explicit one writes nothing.
    if (activo_ && dibujado_)
        err_ << '\r' << std::string(anchoDibujado_, ' ') << '\r' << std::flush;
    activo_ = false;
}

} // namespace verificar
