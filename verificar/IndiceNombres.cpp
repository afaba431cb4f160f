#include "IndiceNombres.h"

#include "Distancia.h"
#include "FormasNombre.h"
#include "parallel/Parallel.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace verificar {

namespace {

constexpr std::uint32_t kSinGenero = UINT32_MAX;
constexpr int kMaxDistancia = 2;
constexpr std::size_t kTrozo = 16384; // rows a task of the build reads
constexpr std::size_t kTrozoGeneros = 1024; // genera a task of the build reads

std::uint32_t hash32(std::string_view s)
{
    const std::uint64_t h = std::hash<std::string_view>{}(s);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::uint32_t hash32(std::u32string_view s)
{
    const std::uint64_t h = std::hash<std::u32string_view>{}(s);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void decodificar(std::string_view s, std::u32string &out)
{
    out.clear();
    std::size_t pos = 0;
    while (pos < s.size())
        out += orv::text::utf8::next(s, pos);
}

std::u32string decodificar(std::string_view s)
{
    std::u32string out;
    decodificar(s, out);
    return out;
}

// The words of `s`, parted at blanks.
void partir(std::u32string_view s, std::vector<std::u32string_view> &out)
{
    out.clear();
    std::size_t inicio = 0;
    for (std::size_t k = 0; k <= s.size(); ++k)
        if (k == s.size() || s[k] == U' ') {
            if (k > inicio)
                out.push_back(s.substr(inicio, k - inicio));
            inicio = k + 1;
        }
}

// The edits a word of the list takes: none up to 3 letters, one up to 10,
// two beyond.
int cota(std::size_t letras)
{
    return letras <= 3 ? 0 : letras <= 10 ? 1 : 2;
}

// The key of a name that cannot be read as one: its exact text, marked so
// that it never meets a key of words.
// Written into `out`, whose room is kept.
void claveDe(std::string_view texto, const NombreAnalizado &a, std::string &out)
{
    if (a.valido())
        a.clave(out);
    else
        out = "\x01" + formas::claveExacta(texto);
}

std::string claveDe(std::string_view texto, const NombreAnalizado &a)
{
    std::string out;
    claveDe(texto, a, out);
    return out;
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
        // Starting at i avoids leaving out the same pair twice. "abc" with n = 2 gives abc, bc, c,
        // b, ac, a and ab.
        for (std::size_t j = i; n >= 2 && j < t.size(); ++j) {
            u.assign(t);
            u.erase(j, 1);
            f(std::u32string_view(u));
        }
    }
}

// The characters of a text counted in 64 bins.
using Cuentas = std::array<int, 64>;

Cuentas contar(std::u32string_view t)
{
    Cuentas c{};
    for (const char32_t ch : t)
        ++c[ch & 63];
    return c;
}

// Characters that share a bin can only make the result smaller, so the filter may let a distant
// text through but never drops a near one. "alba" and "albus" differ by 3, which is more than 2,
// so one edit cannot join them.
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

// The names of a few rows copied side by side before they are read: in the
// names' order they lie all over the database's column, and reading them
// one after the other at once lets the processor fetch them together,
// where reading each only after the one before is done waits for each.
struct Tanda {
    static constexpr std::size_t kNombres = 64;
    std::string bytes;
    std::array<std::uint32_t, kNombres + 1> fin{};
    std::size_t desde = 0;

    void reunir(const ListaNombres &nombres, std::size_t de, std::size_t hasta)
    {
        desde = de;
        bytes.clear();
        for (std::size_t i = de; i < hasta; ++i) {
            bytes += nombres.nombre(i);
            fin[i - de + 1] = static_cast<std::uint32_t>(bytes.size());
        }
    }
    std::string_view nombre(std::size_t i) const
    {
        const std::size_t k = i - desde;
        return std::string_view(bytes).substr(fin[k], fin[k + 1] - fin[k]);
    }
};

} // namespace

struct IndiceNombres::Perezoso {
    std::mutex m;
    std::atomic<bool> listo{false};
    Tabla vecindad;
};

// What one search keeps as it goes.
struct IndiceNombres::Busqueda {
    Distancia d;
    std::u32string genero;
    std::vector<std::u32string> palabras; // the written epithets (and formula), folded
    std::size_t bytesResto = 0; // of the written key after the genus, in UTF-8
    char primerByte = 0; // its first
    Cuentas cuentas{}; // its characters counted
    std::u32string otro;
    std::vector<std::u32string_view> suyas;
    NombreAnalizado suyo; // an entry read, and its key
    std::string claveSuya;
    std::size_t leidos = 0; // bytes of the entries' names read
    std::size_t celdas() const { return d.celdas(); }
};

IndiceNombres::IndiceNombres()
    : perezoso_(std::make_unique<Perezoso>())
{
}
IndiceNombres::~IndiceNombres() = default;
IndiceNombres::IndiceNombres(IndiceNombres &&) noexcept = default;
IndiceNombres &IndiceNombres::operator=(IndiceNombres &&) noexcept = default;

void IndiceNombres::Tabla::construir(std::vector<Clave> &&entrada)
{
    int bits = 1;
    while (bits < 30 && (std::size_t{1} << (bits + 1)) < entrada.size())
        ++bits;
    desplazamiento = 32 - bits;
    inicio.assign((std::size_t{1} << bits) + 1, 0);
    for (const Clave &c : entrada)
        ++inicio[(c.hash >> desplazamiento) + 1];
    for (std::size_t g = 1; g < inicio.size(); ++g)
        inicio[g] += inicio[g - 1];
    // Each key copied to its group's next free place: one pass of
    // scattered writes, where moving them in place would follow chains of
    // swaps all over the array.
    claves.resize(entrada.size());
    std::vector<std::uint32_t> siguiente(inicio.begin(), inicio.end() - 1);
    for (const Clave &c : entrada)
        claves[siguiente[c.hash >> desplazamiento]++] = c;
    entrada = {};
}

std::size_t IndiceNombres::Tabla::bytes() const
{
    return inicio.capacity() * sizeof(std::uint32_t) + claves.capacity() * sizeof(Clave);
}

std::size_t IndiceNombres::bytes() const
{
    std::size_t b = claves_.bytes() + generosPorHash_.bytes()
        + (inicioCubeta_.capacity() + filasCubeta_.capacity()) * sizeof(std::uint32_t)
        + sellos_.capacity();
    for (const std::string &g : generos_)
        b += sizeof(std::string) + (g.size() > 15 ? g.capacity() : 0);
    if (vecindadConstruida())
        b += perezoso_->vecindad.bytes();
    return b;
}

void IndiceNombres::construir(const ListaNombres &nombres, unsigned hilos)
{
    *this = IndiceNombres();
    try {
        const std::size_t n = nombres.size();
        if (n >= kSinGenero)
            throw std::length_error("lista de nombres demasiado grande");
        nombres_ = &nombres;
        std::vector<Clave> claves(n);
        std::vector<std::uint32_t> generoDe(n, kSinGenero);
        std::vector<std::array<char, 2>> sello(n); // per row: see sellos_

        // Each task reads its rows: their keys, a hash of their genus, and
        // the first byte and length of what follows the genus in the key.
        std::vector<std::uint64_t> hashGenero(n, 0); // 0: no genus
        const std::size_t trozos = (n + kTrozo - 1) / kTrozo;
        const unsigned h = std::min(hilos == 0 ? orv::parallel::availableCpus() : hilos,
            orv::parallel::threadsFor(n, kTrozo));
        orv::parallel::forEachTask(trozos, h, [&](std::size_t k) {
            const std::size_t desde = k * kTrozo, hasta = std::min(n, desde + kTrozo);
            Tanda tanda;
            NombreAnalizado a;
            std::string clave;
            for (std::size_t i = desde; i < hasta; ++i) {
                if ((i - desde) % Tanda::kNombres == 0)
                    tanda.reunir(nombres, i, std::min(hasta, i + Tanda::kNombres));
                const std::string_view texto = tanda.nombre(i);
                analizarNombre(texto, a);
                claveDe(texto, a, clave);
                claves[i] = {hash32(clave), static_cast<std::uint32_t>(i)};
                if (a.valido()) {
                    hashGenero[i] = std::hash<std::string_view>{}(a.genero) | 1;
                    const std::size_t l
                        = clave.size() > a.genero.size() ? clave.size() - a.genero.size() - 1 : 0;
                    sello[i] = {l > 0 ? clave[a.genero.size() + 1] : '\0',
                        static_cast<char>(std::min<std::size_t>(l, 255))};
                }
            }
        });

        // The genera numbered once for the whole list, in the order met (a
        // genus's text read again from its first name, on several
        // threads); two genera are taken as one only when their 64-bit
        // hashes are equal. The list is in the names' order: a genus's
        // names mostly come together, and a name of the genus of the one
        // before is numbered without a look-up.
        {
            std::unordered_map<std::uint64_t, std::uint32_t> generos;
            std::vector<std::uint32_t> primera; // per genus, its first row
            for (std::size_t i = 0; i < n; ++i) {
                if (hashGenero[i] == 0)
                    continue;
                if (i > 0 && hashGenero[i] == hashGenero[i - 1]) {
                    generoDe[i] = generoDe[i - 1];
                    continue;
                }
                const auto [it, nuevo] = generos.try_emplace(
                    hashGenero[i], static_cast<std::uint32_t>(primera.size()));
                if (nuevo)
                    primera.push_back(static_cast<std::uint32_t>(i));
                generoDe[i] = it->second;
            }
            generos_.resize(primera.size());
            const std::size_t partes = (primera.size() + kTrozoGeneros - 1) / kTrozoGeneros;
            const auto hilosGeneros = static_cast<unsigned>(std::min<std::size_t>(h, partes));
            orv::parallel::forEachTask(partes, hilosGeneros, [&](std::size_t k) {
                NombreAnalizado a;
                const std::size_t hasta = std::min(primera.size(), (k + 1) * kTrozoGeneros);
                for (std::size_t g = k * kTrozoGeneros; g < hasta; ++g) {
                    analizarNombre(nombres.nombre(primera[g]), a);
                    generos_[g] = a.genero;
                }
            });
        }
        hashGenero = {};

        claves_.construir(std::move(claves));
        claves = {};
        std::vector<Clave> porGenero(generos_.size());
        for (std::size_t g = 0; g < generos_.size(); ++g)
            porGenero[g] = {hash32(generos_[g]), static_cast<std::uint32_t>(g)};
        generosPorHash_.construir(std::move(porGenero));

        // The rows of each genus, with their marks, by counting.
        inicioCubeta_.assign(generos_.size() + 1, 0);
        for (std::size_t i = 0; i < n; ++i)
            if (const std::uint32_t g = generoDe[i]; g != kSinGenero)
                ++inicioCubeta_[g + 1];
        for (std::size_t g = 1; g < inicioCubeta_.size(); ++g)
            inicioCubeta_[g] += inicioCubeta_[g - 1];
        filasCubeta_.resize(inicioCubeta_.back());
        sellos_.resize(2 * static_cast<std::size_t>(inicioCubeta_.back()));
        std::vector<std::uint32_t> llenas(inicioCubeta_.begin(), inicioCubeta_.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t g = generoDe[i];
            if (g == kSinGenero)
                continue;
            const std::uint32_t k = llenas[g]++;
            filasCubeta_[k] = static_cast<std::uint32_t>(i);
            sellos_[2 * std::size_t{k}] = sello[i][0];
            sellos_[2 * std::size_t{k} + 1] = sello[i][1];
        }
    } catch (...) {
        *this = IndiceNombres();
        throw;
    }
}

bool IndiceNombres::vecindadConstruida() const
{
    return perezoso_->listo.load(std::memory_order_acquire);
}

const IndiceNombres::Tabla &IndiceNombres::vecindad() const
{
    Perezoso &p = *perezoso_;
    if (p.listo.load(std::memory_order_acquire))
        return p.vecindad;
    const std::lock_guard<std::mutex> cerrojo(p.m);
    if (!p.listo.load(std::memory_order_relaxed)) {
        std::vector<Clave> v;
        std::vector<std::uint32_t> propias;
        for (std::size_t g = 0; g < generos_.size(); ++g) {
            const std::u32string texto = decodificar(generos_[g]);
            propias.clear();
            borrados(std::u32string_view(texto).substr(0, kPrefijo), kMaxDistancia,
                [&](std::u32string_view b) { propias.push_back(hash32(b)); });
            std::sort(propias.begin(), propias.end());
            propias.erase(std::unique(propias.begin(), propias.end()), propias.end());
            for (const std::uint32_t x : propias)
                v.push_back({x, static_cast<std::uint32_t>(g)});
        }
        p.vecindad.construir(std::move(v));
        p.listo.store(true, std::memory_order_release);
    }
    return p.vecindad;
}

IndiceNombres::Resultado IndiceNombres::buscar(std::string_view nombre) const
{
    return buscar(nombre, analizarNombre(nombre));
}

void IndiceNombres::porClave(std::string_view texto, const NombreAnalizado &a, Resultado &r) const
{
    if (nombres_ == nullptr)
        return;
    const std::string clave = claveDe(texto, a);
    const std::string exacta = formas::claveExacta(texto);
    std::vector<std::uint32_t> iguales, exactas;
    // One reading and one key a thread, their room kept from entry to entry.
    thread_local NombreAnalizado leido;
    thread_local std::string suya;
    claves_.buscar(hash32(clave), [&](std::uint32_t fila) {
        const std::string_view suyo = nombres_->nombre(fila);
        analizarNombre(suyo, leido);
        claveDe(suyo, leido, suya);
        if (suya != clave)
            return;
        iguales.push_back(fila);
        if (formas::claveExacta(suyo) == exacta)
            exactas.push_back(fila);
    });
    // A word in lower case after the epithets may be an author's written
    // so ("Pinus religiosa kunth"): the exact text is also looked for among
    // the names of fewer words.
    if (exactas.empty() && a.valido()) {
        NombreAnalizado corto = a;
        while (exactas.empty() && corto.epitetos.size() > 1 && corto.rangos.back().empty()
            && corto.formula.empty()) {
            corto.epitetos.pop_back();
            corto.rangos.pop_back();
            const std::string otra = corto.clave();
            claves_.buscar(hash32(otra), [&](std::uint32_t fila) {
                const std::string_view suyo = nombres_->nombre(fila);
                if (formas::claveExacta(suyo) == exacta)
                    exactas.push_back(fila);
            });
        }
    }
    if (iguales.empty() && exactas.empty())
        return;
    r.paso = exactas.empty() ? Paso::SinAutor : Paso::Exacto;
    r.filas = exactas.empty() ? std::move(iguales) : std::move(exactas);
    std::sort(r.filas.begin(), r.filas.end());
}

void IndiceNombres::aproximado(const NombreAnalizado &a, Resultado &r) const
{
    if (nombres_ == nullptr || !a.valido())
        return;
    Busqueda b;
    b.genero = decodificar(a.genero);
    const std::string clave = a.clave();
    const std::string_view resto8
        = clave.size() > a.genero.size() ? std::string_view(clave).substr(a.genero.size() + 1) : "";
    b.bytesResto = resto8.size();
    b.primerByte = resto8.empty() ? '\0' : resto8.front();
    {
        const std::u32string r32 = decodificar(resto8);
        std::vector<std::u32string_view> w;
        partir(r32, w);
        for (const auto v : w)
            b.palabras.emplace_back(v);
        b.cuentas = contar(r32);
    }

    // The entries of genus g, `dg` edits from the written one.
    const auto probarGenero = [&](std::uint32_t g, int dg) {
        const int margen = kMaxDistancia - dg;
        for (std::uint32_t k = inicioCubeta_[g]; k < inicioCubeta_[g + 1]; ++k) {
            const std::uint32_t fila = filasCubeta_[k];
            if (b.celdas() + b.leidos > kMaxCeldas) {
                r.agotado = true;
                break;
            }
            // A character takes 1 to 4 bytes: a quick bound before reading
            // the entry's name (its length is kept up to 254 bytes).
            const std::size_t x = static_cast<unsigned char>(sellos_[2 * std::size_t{k} + 1]),
                              y = b.bytesResto;
            if (!(x == 255 && y >= 255)
                && (x > y ? x - y : y - x) > 4 * static_cast<std::size_t>(margen))
                continue;
            // The first epithet keeps its first letter.
            if (x > 0 && y > 0 && sellos_[2 * std::size_t{k}] != b.primerByte)
                continue;
            // The entry's key after its genus, read from its name.
            const std::string_view texto = nombres_->nombre(fila);
            b.leidos += texto.size();
            analizarNombre(texto, b.suyo);
            b.suyo.clave(b.claveSuya);
            const std::string_view otro = b.claveSuya.size() > b.suyo.genero.size()
                ? std::string_view(b.claveSuya).substr(b.suyo.genero.size() + 1)
                : std::string_view();
            decodificar(otro, b.otro);
            // One edit changes the counts of the characters by at most 2 in
            // all, a change of gender ending by at most 3.
            if (diferencia(b.cuentas, b.otro) > 2 * margen + 2)
                continue;
            partir(b.otro, b.suyas);
            if (b.suyas.size() != b.palabras.size())
                continue;
            ++r.comparaciones;
            int total = dg;
            for (std::size_t w = 0; w < b.suyas.size() && total <= kMaxDistancia; ++w) {
                const std::u32string_view suya = b.suyas[w], mia = b.palabras[w];
                if (suya == mia)
                    continue;
                const int restante = kMaxDistancia - total;
                const int cw = cota(suya.size());
                const int lim = std::min(cw, restante);
                int d = b.d.calcular(mia, suya, lim);
                if (d > lim && restante >= 1) {
                    const int limGenero = std::min(std::max(cw, 1), restante);
                    const int dgen = b.d.genero(mia, suya, limGenero);
                    if (dgen <= limGenero)
                        d = dgen;
                }
                if (d > restante || d == 0 || (d > lim && d != 1) || suya.front() != mia.front()) {
                    total = kMaxDistancia + 1;
                    break;
                }
                total += d;
            }
            if (total > kMaxDistancia || total == 0)
                continue;
            if (r.filas.empty() || total < r.distancia) {
                r.filas.assign(1, fila);
                r.distancia = total;
            } else if (total == r.distancia) {
                r.filas.push_back(fila);
            }
        }
    };

    if (const std::uint32_t h = hash32(a.genero); true) {
        std::uint32_t mismo = kSinGenero;
        generosPorHash_.buscar(h, [&](std::uint32_t g) {
            if (generos_[g] == a.genero)
                mismo = g;
        });
        if (mismo != kSinGenero)
            probarGenero(mismo, 0);
        if (r.filas.empty() && !r.agotado) {
            const Tabla &v = vecindad();
            std::vector<std::uint32_t> candidatos;
            borrados(std::u32string_view(b.genero).substr(0, kPrefijo), kMaxDistancia,
                [&](std::u32string_view x) {
                    v.buscar(hash32(x), [&](std::uint32_t g) { candidatos.push_back(g); });
                });
            std::sort(candidatos.begin(), candidatos.end());
            candidatos.erase(std::unique(candidatos.begin(), candidatos.end()), candidatos.end());
            std::u32string otro;
            for (const std::uint32_t g : candidatos) {
                if (g == mismo)
                    continue;
                decodificar(generos_[g], otro);
                // A genus alone under 5 letters is never taken for another.
                const int cg = b.palabras.empty() && otro.size() < 5 ? 0 : cota(otro.size());
                if (cg == 0 || otro.front() != b.genero.front())
                    continue;
                ++r.comparaciones;
                const int dg = b.d.calcular(b.genero, otro, std::min(cg, kMaxDistancia));
                if (dg >= 1 && dg <= cg)
                    probarGenero(g, dg);
                if (b.celdas() > kMaxCeldas) {
                    r.agotado = true;
                    break;
                }
            }
        }
    }
    if (r.agotado) {
        r.filas.clear();
        return;
    }
    if (!r.filas.empty()) {
        r.paso = Paso::Aproximado;
        std::sort(r.filas.begin(), r.filas.end());
    }
}

IndiceNombres::Resultado IndiceNombres::buscar(
    std::string_view nombre, const NombreAnalizado &analizado) const
{
    Resultado r;
    porClave(nombre, analizado, r);
    if (!r.filas.empty() || !analizado.valido())
        return r;
    aproximado(analizado, r);
    if (!r.filas.empty() || r.agotado)
        return r;
    // Words left out from the end, one at a time.
    NombreAnalizado corto = analizado;
    corto.autoria.clear();
    std::vector<std::string> fuera;
    while (!corto.formula.empty() || !corto.epitetos.empty()) {
        if (!corto.formula.empty()) {
            fuera.insert(
                fuera.begin(), "\xC3\x97 " + [&] {
                    std::string f;
                    for (const std::string &p : corto.formula)
                        f += (f.empty() ? "" : " ") + p;
                    return f;
                }());
            corto.formula.clear();
        } else {
            fuera.insert(fuera.begin(), corto.escritos.back());
            corto.epitetos.pop_back();
            corto.escritos.pop_back();
            corto.rangos.pop_back();
        }
        Resultado p;
        porClave(corto.clave(), corto, p);
        if (!p.filas.empty()) {
            r.paso = Paso::Parcial;
            r.filas = std::move(p.filas);
            r.fuera = std::move(fuera);
            return r;
        }
    }
    return r;
}

} // namespace verificar
