// A progress bar on standard error while a batch runs, for a terminal:
// the share of the input checked (when its size is known), the rows done
// (of how many, when known), the rate and the time left, redrawn in place
// at most ten times a second within the terminal's width (asked at each
// draw, so a resized terminal is followed), padded by display columns, and
// wiped when the batch ends or is interrupted.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace verificar {

class Progreso {
public:
    // Draws nothing unless `activo`. `columnas` gives the terminal's width
    // (none: 80).
    Progreso(std::ostream &err, bool activo, std::function<std::size_t()> columnas = {});
    ~Progreso() { terminar(); }
    Progreso(const Progreso &) = delete;
    Progreso &operator=(const Progreso &) = delete;

    // A line of what is being done before the rows start.
    void aviso(const std::string &texto);

    // `hecho` of `total` bytes of input read (total 0: unknown), `filas`
    // rows written of `totalFilas` (0: unknown).
    void avanzar(
        std::uint64_t hecho, std::uint64_t total, std::size_t filas, std::size_t totalFilas);

    // Wipes what was drawn; nothing more is drawn after it.
    void terminar();

    // The line for these figures in `ancho` columns (for the tests).
    static std::string linea(std::uint64_t hecho, std::uint64_t total, std::size_t filas,
        std::size_t totalFilas, double segundos, std::size_t ancho);

private:
    void dibujar(const std::string &linea);
    std::size_t ancho() const;

    std::ostream &err_;
    bool activo_;
    std::function<std::size_t()> columnas_;
    bool dibujado_ = false;
    bool empezado_ = false; // the rate is counted from the first row
    std::size_t anchoDibujado_ = 0; // columns of the last line drawn
    std::chrono::steady_clock::time_point inicio_, ultimo_{};
};

// `n` with its digits grouped by threes ("1.234.567").
std::string agrupar(std::uint64_t n);

} // namespace verificar
