// The edit distance of the approximate matches: Damerau-Levenshtein (the
// unrestricted form, in which a transposed pair may also be edited around),
// counted in characters (code points), computed only as far as the bound
// asks: the cells within `limite` of the diagonal, so the work grows with
// the length of the texts times the bound, never with their product.
#pragma once

#include <string>
#include <string_view>

namespace verificar {

class Distancia {
public:
    // The distance of `a` and `b` when it is at most `limite`, else
    // limite + 1. Texts whose lengths differ by more than `limite` are
    // refused before any cell is filled. `limite` >= 0.
    int calcular(std::u32string_view a, std::u32string_view b, int limite);

    // As calcular(), for two epithets: a change of gender ending (-us, -a,
    // -um; -is, -e; -er, -ra, -rum) counts as one edit, whatever its
    // letters.
    int calcularEpiteto(std::u32string_view a, std::u32string_view b, int limite);

    // The distance of two epithets through a change of gender ending: one
    // edit for the endings plus that of what comes before them, when it is
    // at most `limite` (>= 1), else limite + 1.
    int genero(std::u32string_view a, std::u32string_view b, int limite);

    // Cells filled since this object was made: the work done.
    std::size_t celdas() const { return celdas_; }

private:
    std::u32string vistos_; // characters of a met so far
    std::u32string filas_; // the row of each one's last occurrence
    std::u32string banda_; // (|a| + 1) rows of 2 * limite + 1 cells
    std::size_t celdas_ = 0;
};

} // namespace verificar
