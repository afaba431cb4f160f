// Lowrance and Wagner's table: cell (i, j) is the distance of the first i
// characters of a and the first j of b; a transposition looks back to the
// last row where a held b[j] and the last column where b held a[i].
#include "Distancia.h"

#include <algorithm>
#include <cstdlib>

namespace verificar {

// Fills the table row by row and reads the distance from its last cell, giving up early only on
// the lengths. The three buffers are members so that their memory serves the next call; two calls
// must not overlap on one object.
int Distancia::calcular(std::u32string_view a, std::u32string_view b, int limite)
{
    const int la = static_cast<int>(a.size());
    const int lb = static_cast<int>(b.size());
    // Each edit changes the length by at most one, so the length difference is a lower bound of
    // the distance.
    if (std::abs(la - lb) > limite)
        return limite + 1;
    if (la == 0 || lb == 0)
        return std::max(la, lb);

    // One extra row and column stand for the empty prefix and one more for the infinite border, so
    // the cell (i, j) is stored at celda(i + 1, j + 1).
    const int ancho = lb + 2;
    const char32_t infinito = static_cast<char32_t>(la + lb);
    tabla_.assign(static_cast<std::size_t>(la + 2) * static_cast<std::size_t>(ancho), 0);
    const auto celda = [&](int i, int j) -> char32_t & {
        return tabla_[static_cast<std::size_t>(i) * static_cast<std::size_t>(ancho)
            + static_cast<std::size_t>(j)];
    };
    celda(0, 0) = infinito;
    for (int i = 0; i <= la; ++i) {
        celda(i + 1, 0) = infinito;
        celda(i + 1, 1) = static_cast<char32_t>(i);
    }
    for (int j = 0; j <= lb; ++j) {
        celda(0, j + 1) = infinito;
        celda(1, j + 1) = static_cast<char32_t>(j);
    }
    vistos_.clear();
    filas_.clear();
    const auto ultimaFila = [&](char32_t c) -> int {
        const std::size_t k = vistos_.find(c);
        return k == std::u32string::npos ? 0 : static_cast<int>(filas_[k]);
    };

    for (int i = 1; i <= la; ++i) {
        int ultimaColumna = 0;
        for (int j = 1; j <= lb; ++j) {
            const int k = ultimaFila(b[static_cast<std::size_t>(j - 1)]);
            const int l = ultimaColumna;
            char32_t coste = 1;
            if (a[static_cast<std::size_t>(i - 1)] == b[static_cast<std::size_t>(j - 1)]) {
                coste = 0;
                ultimaColumna = j;
            }
            // The last term is the transposition. For "ab" and "ba" at i = j = 2, k = l = 1, so it
            // costs 0 + 0 + 1 + 0 = 1, where two substitutions would cost 2.
            celda(i + 1, j + 1)
                = std::min({celda(i, j) + coste, celda(i + 1, j) + 1, celda(i, j + 1) + 1,
                    celda(k, l) + static_cast<char32_t>((i - k - 1) + 1 + (j - l - 1))});
        }
        // Recorded after the row is done, so that a lookup inside row i finds only earlier rows.
        const char32_t c = a[static_cast<std::size_t>(i - 1)];
        const std::size_t pos = vistos_.find(c);
        if (pos == std::u32string::npos) {
            vistos_ += c;
            filas_ += static_cast<char32_t>(i);
        } else {
            filas_[pos] = static_cast<char32_t>(i);
        }
    }
    const int d = static_cast<int>(celda(la + 1, lb + 1));
    return d > limite ? limite + 1 : d;
}

} // namespace verificar
