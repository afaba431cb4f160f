// The edit distance of the approximate matches: Damerau-Levenshtein (the
// unrestricted form, in which a transposed pair may also be edited around),
// counted in characters (code points).
#pragma once

#include <string>
#include <string_view>

namespace verificar {

class Distancia {
public:
    // The distance of `a` and `b` when it is at most `limite`, else
    // limite + 1. Texts whose lengths differ by more than `limite` are
    // refused before any table is filled. `limite` >= 0.
    int calcular(std::u32string_view a, std::u32string_view b, int limite);

private:
    std::u32string vistos_; // characters of a met so far
    std::u32string filas_; // the row of each one's last occurrence
    std::u32string tabla_; // (|a| + 2) x (|b| + 2) cells
};

} // namespace verificar
