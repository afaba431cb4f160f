// Lowrance and Wagner's table: cell (i, j) is the distance of the first i
// characters of a and the first j of b; a transposition looks back to the
// last row where a held b[j] and the last column where b held a[i]. A cell
// off the diagonal by more than the bound holds more than the bound, so
// only the band is kept; cells outside it read as "too far".
#include "Distancia.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace verificar {

int Distancia::calcular(std::u32string_view a, std::u32string_view b, int limite)
{
    const int la = static_cast<int>(a.size());
    const int lb = static_cast<int>(b.size());
    if (std::abs(la - lb) > limite)
        return limite + 1;
    if (la == 0 || lb == 0)
        return std::max(la, lb);

    const int ancho = 2 * limite + 1;
    const char32_t lejos = static_cast<char32_t>(limite + 1);
    banda_.assign(static_cast<std::size_t>(la + 1) * static_cast<std::size_t>(ancho), lejos);
    const auto celda = [&](int i, int j) -> char32_t {
        if (std::abs(i - j) > limite)
            return lejos;
        if (i == 0)
            return static_cast<char32_t>(j);
        if (j == 0)
            return static_cast<char32_t>(i);
        return banda_[static_cast<std::size_t>(i) * static_cast<std::size_t>(ancho)
            + static_cast<std::size_t>(j - i + limite)];
    };
    vistos_.clear();
    filas_.clear();
    const auto ultimaFila = [&](char32_t c) -> int {
        const std::size_t k = vistos_.find(c);
        return k == std::u32string::npos ? 0 : static_cast<int>(filas_[k]);
    };

    for (int i = 1; i <= la; ++i) {
        // The last column before the band where b held a[i - 1].
        int ultimaColumna = 0;
        const char32_t ai = a[static_cast<std::size_t>(i - 1)];
        const int desde = std::max(1, i - limite), hasta = std::min(lb, i + limite);
        for (int j = std::max(1, desde - limite - 1); j < desde; ++j)
            if (b[static_cast<std::size_t>(j - 1)] == ai)
                ultimaColumna = j;
        for (int j = desde; j <= hasta; ++j) {
            const int k = ultimaFila(b[static_cast<std::size_t>(j - 1)]);
            const int l = ultimaColumna;
            char32_t coste = 1;
            if (ai == b[static_cast<std::size_t>(j - 1)]) {
                coste = 0;
                ultimaColumna = j;
            }
            char32_t d
                = std::min({celda(i - 1, j - 1) + coste, celda(i, j - 1) + 1, celda(i - 1, j) + 1});
            if (k > 0 && l > 0)
                d = std::min(d,
                    static_cast<char32_t>(celda(k - 1, l - 1)
                        + static_cast<char32_t>((i - k - 1) + 1 + (j - l - 1))));
            d = std::min(d, lejos);
            banda_[static_cast<std::size_t>(i) * static_cast<std::size_t>(ancho)
                + static_cast<std::size_t>(j - i + limite)]
                = d;
            ++celdas_;
        }
        const std::size_t pos = vistos_.find(ai);
        if (pos == std::u32string::npos) {
            vistos_ += ai;
            filas_ += static_cast<char32_t>(i);
        } else {
            filas_[pos] = static_cast<char32_t>(i);
        }
    }
    const int d = static_cast<int>(celda(la, lb));
    return d > limite ? limite + 1 : d;
}

namespace {

// The gender endings that stand for one another.
constexpr std::array<std::array<std::u32string_view, 3>, 3> kTerminaciones = {{
    {U"us", U"a", U"um"},
    {U"is", U"e", U""},
    {U"er", U"ra", U"rum"},
}};

} // namespace

int Distancia::genero(std::u32string_view a, std::u32string_view b, int limite)
{
    int mejor = limite + 1;
    if (limite < 1)
        return mejor;
    for (const auto &grupo : kTerminaciones)
        for (const std::u32string_view ta : grupo) {
            if (ta.empty() || !a.ends_with(ta) || a.size() < ta.size() + 2)
                continue;
            for (const std::u32string_view tb : grupo) {
                if (tb.empty() || tb == ta || !b.ends_with(tb) || b.size() < tb.size() + 2)
                    continue;
                const int d = 1
                    + calcular(a.substr(0, a.size() - ta.size()), b.substr(0, b.size() - tb.size()),
                        limite - 1);
                mejor = std::min(mejor, d);
            }
        }
    return mejor > limite ? limite + 1 : mejor;
}

int Distancia::calcularEpiteto(std::u32string_view a, std::u32string_view b, int limite)
{
    const int d = calcular(a, b, limite);
    return d <= 1 ? d : std::min(d, genero(a, b, limite));
}

} // namespace verificar
