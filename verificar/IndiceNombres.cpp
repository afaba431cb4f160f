#include "IndiceNombres.h"

#include "FormasNombre.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <functional>

namespace verificar {

namespace {

constexpr std::uint32_t kSinGenero = UINT32_MAX;
constexpr int kMaxBorrados = 2; // the largest bound of step 3

std::uint64_t hashDe(std::string_view s)
{
    return std::hash<std::string_view>{}(s);
}

std::uint64_t hashDe(std::u32string_view s)
{
    return std::hash<std::u32string_view>{}(s);
}

std::u32string decodificar(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size())
        out += orv::text::utf8::next(s, pos);
    return out;
}

void decodificar(std::string_view s, std::u32string &out)
{
    out.clear();
    std::size_t pos = 0;
    while (pos < s.size())
        out += orv::text::utf8::next(s, pos);
}

// Calls f with `s` and with every text made from it by leaving out up to
// `n` (at most 2) of its characters; a text may come more than once.
template <class F> void borrados(std::u32string_view s, int n, F f)
{
    f(s);
    std::u32string t, u;
    for (std::size_t i = 0; n >= 1 && i < s.size(); ++i) {
        t.assign(s.substr(0, i));
        t.append(s.substr(i + 1));
        f(std::u32string_view(t));
        for (std::size_t j = i; n >= 2 && j < t.size(); ++j) {
            u.assign(t);
            u.erase(j, 1);
            f(std::u32string_view(u));
        }
    }
}

// The characters of a text counted in 64 bins. One edit changes the counts
// by at most 2 in all (a transposition by none), so two texts whose counts
// differ by more than 2d are more than d edits apart.
using Cuentas = std::array<int, 64>;

Cuentas contar(std::u32string_view t)
{
    Cuentas c{};
    for (const char32_t ch : t)
        ++c[ch & 63];
    return c;
}

int diferencia(const Cuentas &a, std::u32string_view t)
{
    Cuentas c = a;
    for (const char32_t ch : t)
        --c[ch & 63];
    int d = 0;
    for (const int n : c)
        d += n < 0 ? -n : n;
    return d;
}

} // namespace

void IndiceNombres::Tabla::construir(const std::vector<Clave> &entrada)
{
    int bits = 1;
    while (bits < 30 && (std::size_t{1} << bits) < entrada.size())
        ++bits;
    desplazamiento = 64 - bits;
    inicio.assign((std::size_t{1} << bits) + 1, 0);
    for (const Clave &c : entrada)
        ++inicio[(c.hash >> desplazamiento) + 1];
    for (std::size_t g = 1; g < inicio.size(); ++g)
        inicio[g] += inicio[g - 1];
    claves.resize(entrada.size());
    std::vector<std::uint32_t> siguiente(inicio.begin(), inicio.end() - 1);
    for (const Clave &c : entrada)
        claves[siguiente[c.hash >> desplazamiento]++] = c;
}

void IndiceNombres::construir(const ListaNombres &nombres)
{
    *this = IndiceNombres();
    try {
        nombres_ = &nombres;
        const std::size_t n = nombres.size();
        std::vector<Clave> exactas, sinAutor;
        exactas.reserve(n);
        sinAutor.reserve(n);
        inicioForma_.reserve(n + 1);
        finGenero_.reserve(n);
        inicioForma_.push_back(0);
        std::vector<std::uint32_t> generoDe(n, kSinGenero);
        for (std::size_t i = 0; i < n; ++i) {
            const auto fila = static_cast<std::uint32_t>(i);
            const std::string_view texto = nombres.nombre(i);
            exactas.push_back({hashDe(formas::claveExacta(texto)), fila});
            const NombreSinAutor f = formas::sinAutor(texto);
            if (!f.texto.empty() && f.finGenero <= UINT16_MAX) {
                formas_ += f.texto;
                sinAutor.push_back({hashDe(f.texto), fila});
                const auto [it, nuevo] = generos_.try_emplace(
                    std::string(f.genero()), static_cast<std::uint32_t>(textoGenero_.size()));
                if (nuevo)
                    textoGenero_.push_back(decodificar(f.genero()));
                generoDe[i] = it->second;
            }
            inicioForma_.push_back(static_cast<std::uint32_t>(formas_.size()));
            finGenero_.push_back(static_cast<std::uint16_t>(f.texto.empty() ? 0 : f.finGenero));
        }
        exactas_.construir(exactas);
        sinAutor_.construir(sinAutor);

        // The rows of each genus, by counting.
        inicioCubeta_.assign(textoGenero_.size() + 1, 0);
        for (const std::uint32_t g : generoDe)
            if (g != kSinGenero)
                ++inicioCubeta_[g + 1];
        for (std::size_t g = 1; g < inicioCubeta_.size(); ++g)
            inicioCubeta_[g] += inicioCubeta_[g - 1];
        filasCubeta_.resize(inicioCubeta_.back());
        std::vector<std::uint32_t> llenas(inicioCubeta_.begin(), inicioCubeta_.end() - 1);
        for (std::size_t i = 0; i < n; ++i)
            if (generoDe[i] != kSinGenero)
                filasCubeta_[llenas[generoDe[i]]++] = static_cast<std::uint32_t>(i);
    } catch (...) {
        *this = IndiceNombres();
        throw;
    }
}

std::string_view IndiceNombres::sinAutorDe(std::uint32_t fila) const
{
    return std::string_view(formas_).substr(
        inicioForma_[fila], inicioForma_[fila + 1] - inicioForma_[fila]);
}

std::string_view IndiceNombres::restoDe(std::uint32_t fila) const
{
    const std::string_view f = sinAutorDe(fila);
    return finGenero_[fila] < f.size() ? f.substr(finGenero_[fila] + std::size_t{1})
                                       : std::string_view();
}

void IndiceNombres::construirVecindad()
{
    std::vector<Clave> v;
    for (std::size_t g = 0; g < textoGenero_.size(); ++g)
        borrados(textoGenero_[g], kMaxBorrados, [&](std::u32string_view b) {
            v.push_back({hashDe(b), static_cast<std::uint32_t>(g)});
        });
    vecindad_.emplace();
    vecindad_->construir(v);
}

void IndiceNombres::probarGenero(std::uint32_t genero, int distanciaGenero, std::string_view resto8,
    std::u32string_view resto, int limite, Resultado &r)
{
    const int margen = limite - distanciaGenero;
    const Cuentas cuentas = contar(resto);
    for (std::uint32_t k = inicioCubeta_[genero]; k < inicioCubeta_[genero + 1]; ++k) {
        const std::uint32_t fila = filasCubeta_[k];
        const std::string_view otro = restoDe(fila);
        // A character takes 1 to 4 bytes: a quick bound before decoding.
        const std::size_t a = otro.size(), b = resto8.size();
        if ((a > b ? a - b : b - a) > 4 * static_cast<std::size_t>(margen))
            continue;
        ++comparaciones_;
        int d;
        if (margen == 0) {
            d = otro == resto8 ? distanciaGenero : limite + 1;
        } else {
            decodificar(otro, restoFila_);
            d = diferencia(cuentas, restoFila_) > 2 * margen
                ? limite + 1
                : distanciaGenero + distancia_.calcular(resto, restoFila_, margen);
        }
        if (d > limite || d == 0)
            continue;
        if (r.filas.empty() || d < r.distancia) {
            r.filas.assign(1, fila);
            r.distancia = d;
        } else if (d == r.distancia) {
            r.filas.push_back(fila);
        }
    }
}

IndiceNombres::Resultado IndiceNombres::buscar(std::string_view nombre)
{
    comparaciones_ = 0;
    Resultado r;

    const std::string clave = formas::claveExacta(nombre);
    exactas_.buscar(hashDe(clave), [&](std::uint32_t fila) {
        if (formas::claveExacta(nombres_->nombre(fila)) == clave)
            r.filas.push_back(fila);
    });
    if (!r.filas.empty()) {
        r.paso = Paso::Exacto;
        std::sort(r.filas.begin(), r.filas.end());
        return r;
    }

    const NombreSinAutor f = formas::sinAutor(nombre);
    if (f.texto.empty())
        return r;
    sinAutor_.buscar(hashDe(f.texto), [&](std::uint32_t fila) {
        if (sinAutorDe(fila) == f.texto)
            r.filas.push_back(fila);
    });
    if (!r.filas.empty()) {
        r.paso = Paso::SinAutor;
        std::sort(r.filas.begin(), r.filas.end());
        return r;
    }

    const int limite = f.letras <= 10 ? 1 : 2;
    const std::u32string resto = decodificar(f.resto());
    const auto mismo = generos_.find(std::string(f.genero()));
    if (mismo != generos_.end())
        probarGenero(mismo->second, 0, f.resto(), resto, limite, r);
    if (r.filas.empty()) {
        if (!vecindad_)
            construirVecindad();
        const std::u32string genero = decodificar(f.genero());
        std::vector<std::uint32_t> candidatos;
        borrados(genero, limite, [&](std::u32string_view b) {
            vecindad_->buscar(hashDe(b), [&](std::uint32_t g) { candidatos.push_back(g); });
        });
        std::sort(candidatos.begin(), candidatos.end());
        candidatos.erase(std::unique(candidatos.begin(), candidatos.end()), candidatos.end());
        for (const std::uint32_t g : candidatos) {
            if (mismo != generos_.end() && g == mismo->second)
                continue;
            ++comparaciones_;
            const int dg = distancia_.calcular(genero, textoGenero_[g], limite);
            if (dg >= 1 && dg <= limite)
                probarGenero(g, dg, f.resto(), resto, limite, r);
        }
    }
    if (!r.filas.empty()) {
        r.paso = Paso::Aproximado;
        std::sort(r.filas.begin(), r.filas.end());
    }
    return r;
}

} // namespace verificar
