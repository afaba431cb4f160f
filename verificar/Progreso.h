// A progress bar on standard error while a batch runs, for a terminal:
// the share of the input checked and the rows done, redrawn in place at
// most ten times a second, and wiped when the batch ends.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>

namespace verificar {

class Progreso {
public:
    // Draws nothing unless `activo`.
    Progreso(std::ostream &err, bool activo)
        : err_(err)
        , activo_(activo)
    {
    }
    ~Progreso() { terminar(); }
    Progreso(const Progreso &) = delete;
    Progreso &operator=(const Progreso &) = delete;

    // A line of what is being done before the rows start.
    void aviso(const std::string &texto);

    // `hecho` of `total` bytes of input checked, `filas` rows written.
    void avanzar(std::size_t hecho, std::size_t total, std::size_t filas);

    // Wipes what was drawn; nothing more is drawn after it.
    void terminar();

private:
    void dibujar(const std::string &linea);

    std::ostream &err_;
    bool activo_;
    bool dibujado_ = false;
    std::size_t ancho_ = 0;
    std::chrono::steady_clock::time_point ultimo_{};
};

} // namespace verificar
