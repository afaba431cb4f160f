#include "AnalisisNombre.h"
#include "AnalisisNombreLetras.h"

#include "text/CaseFold.h"
#include "text/NameFold.h"
#include "text/Utf8.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace verificar {

namespace {

using namespace letras;

// Letters (with their marks) and hyphens, beginning with a letter.
template <class C> bool esPalabra(VistaDe<C> t)
{
    if (t.empty() || !esLetra(t.front()))
        return false;
    for (const C c : t)
        if (c != C('-') && !esLetra(c) && !esMarca(c))
            return false;
    return true;
}

// Two short words case-folded into a buffer of their own, without
// allocating, less a final dot; empty when longer than the buffer.
template <class C> struct Corta {
    std::array<C, 16> c;
    std::size_t n = 0;
    Corta(VistaDe<C> a, VistaDe<C> b)
    {
        if (a.size() + b.size() > c.size())
            return;
        for (const C x : a)
            c[n++] = plegar(x);
        for (const C x : b)
            c[n++] = plegar(x);
        if (n > 0 && c[n - 1] == C('.'))
            --n;
    }
    VistaDe<C> vista() const { return VistaDe<C>(c.data(), n); }
};

// `t` folded for comparison, in UTF-8, written into `out`.
void paraNombres(VistaDe<char> t, std::string &out)
{
    out.resize(t.size());
    for (std::size_t k = 0; k < t.size(); ++k)
        out[k] = plegar(t[k]);
}

std::string paraNombres(VistaDe<char32_t> t)
{
    bool ascii = true;
    for (const char32_t c : t)
        ascii = ascii && c < 0x80;
    if (ascii) {
        std::string out(t.size(), '\0');
        for (std::size_t k = 0; k < t.size(); ++k)
            out[k] = static_cast<char>(orv::text::foldCase(t[k]));
        return out;
    }
    std::u32string f;
    for (const char32_t c : t)
        orv::text::foldNameChar(c, f);
    std::string out;
    orv::text::utf8::append(f, out);
    return out;
}

void paraNombres(VistaDe<char32_t> t, std::string &out)
{
    out = paraNombres(t);
}

// `t` folded for comparison, added to `v`.
void anadirPlegada(VistaDe<char> t, std::vector<std::string> &v)
{
    std::string &out = v.emplace_back(t.size(), '\0');
    for (std::size_t k = 0; k < t.size(); ++k)
        out[k] = plegar(t[k]);
}

void anadirPlegada(VistaDe<char32_t> t, std::vector<std::string> &v)
{
    v.push_back(paraNombres(t));
}

// `t` as written, in UTF-8, added to `v`.
void anadirEscrita(VistaDe<char> t, std::vector<std::string> &v)
{
    v.emplace_back(t);
}

void anadirEscrita(VistaDe<char32_t> t, std::vector<std::string> &v)
{
    orv::text::utf8::append(t, v.emplace_back());
}

// `t` as written, in UTF-8, appended to `out`.
void escribir(VistaDe<char> t, std::string &out)
{
    out.append(t.data(), t.size());
}

void escribir(VistaDe<char32_t> t, std::string &out)
{
    orv::text::utf8::append(t, out);
}

// `t` less its final dot.
template <class C> VistaDe<C> sinPunto(VistaDe<C> t)
{
    if (!t.empty() && t.back() == C('.'))
        t.remove_suffix(1);
    return t;
}

// Written spellings (case folded, without the dot) and their one form;
// `superior`: a rank above the species, whose epithet is capitalised.
struct Forma {
    std::string_view escrita;
    std::string_view normal;
    bool superior = false;
};

// A table of spellings ordered by their length, so that a word is compared
// only with the spellings of its own length.
template <std::size_t N> struct Tabla {
    std::array<Forma, N> f{};
    std::array<std::size_t, 18> desde{}; // the first spelling of each length

    constexpr explicit Tabla(const std::array<Forma, N> &formas)
    {
        std::size_t k = 0;
        for (std::size_t largo = 0; largo < desde.size(); ++largo) {
            desde[largo] = k;
            for (const Forma &x : formas)
                if (x.escrita.size() == largo)
                    f[k++] = x;
        }
    }

    // The spelling `t` is once case-folded, or none (none for a word
    // longer than 16 characters).
    template <class C> const Forma *buscar(VistaDe<C> t) const
    {
        if (t.size() + 1 >= desde.size())
            return nullptr;
        for (std::size_t k = desde[t.size()]; k < desde[t.size() + 1]; ++k) {
            const std::string_view e = f[k].escrita;
            std::size_t j = 0;
            while (j < e.size() && plegar(t[j]) == C(static_cast<unsigned char>(e[j])))
                ++j;
            if (j == e.size())
                return &f[k];
        }
        return nullptr;
    }
};

constexpr Tabla<38> kRangos(std::array<Forma, 38>{{{"subsp", "subsp."}, {"ssp", "subsp."},
    {"subspec", "subsp."}, {"subspecies", "subsp."}, {"var", "var."}, {"variety", "var."},
    {"varietas", "var."}, {"subvar", "subvar."}, {"f", "f."}, {"fo", "f."}, {"fm", "f."},
    {"form", "f."}, {"forma", "f."}, {"subf", "subf."}, {"subfo", "subf."}, {"subfm", "subf."},
    {"subforma", "subf."}, {"nothosubsp", "nothosubsp."}, {"nothossp", "nothosubsp."},
    {"nssp", "nothosubsp."}, {"nothovar", "nothovar."}, {"nvar", "nothovar."},
    {"nothof", "nothof."}, {"nothofo", "nothof."}, {"convar", "convar."}, {"prol", "prol."},
    {"proles", "prol."}, {"agamosp", "agamosp."}, {"subg", "subg.", true},
    {"subgen", "subg.", true}, {"subgenus", "subg.", true}, {"sect", "sect.", true},
    {"section", "sect.", true}, {"subsect", "subsect.", true}, {"ser", "ser.", true},
    {"series", "ser.", true}, {"subser", "subser.", true}, {"nothosect", "nothosect.", true}}});

// The marker `t` stands for ("" for none); `superior` tells a rank above
// the species, whose epithet is capitalised.
template <class C> std::string_view rango(VistaDe<C> t, bool &superior)
{
    if (t.size() < 1 || t.size() > 11)
        return {};
    // Every marker begins with one of these letters.
    if (const char32_t p = cp(t.front()) | 0x20;
        p != U's' && p != U'v' && p != U'f' && p != U'n' && p != U'c' && p != U'p' && p != U'a')
        return {};
    const Forma *f = kRangos.buscar(sinPunto(t));
    if (!f)
        return {};
    superior = f->superior;
    return f->normal;
}

constexpr Tabla<22> kCalificadores(std::array<Forma, 22>{
    {{"cf", "cf."}, {"cfr", "cf."}, {"conf", "cf."}, {"aff", "aff."}, {"affin", "aff."},
        {"sp", "sp."}, {"spp", "spp."}, {"sp.nov", "sp. nov."}, {"spnov", "sp. nov."},
        {"s.l", "s.l."}, {"s.lat", "s.l."}, {"sl", "s.l."}, {"s.str", "s.str."}, {"s.s", "s.str."},
        {"s.stricto", "s.str."}, {"sstr", "s.str."}, {"agg", "agg."}, {"aggr", "agg."},
        {"sensulato", "s.l."}, {"sensustricto", "s.str."}, {"s.lato", "s.l."}, {"nr", "cf."}}});

template <class C> std::string_view calificador(VistaDe<C> t)
{
    if (t.empty() || t.size() > 14)
        return {};
    if (const char32_t p = cp(t.front()) | 0x20; p != U'c' && p != U'a' && p != U's' && p != U'n')
        return {};
    const Forma *f = kCalificadores.buscar(sinPunto(t));
    return f ? f->normal : std::string_view();
}

// Lower-case words that belong to an authorship, never epithets.
constexpr Tabla<34> kNoEpitetos(std::array<Forma, 34>{
    {{"ex", ""}, {"in", ""}, {"et", ""}, {"and", ""}, {"de", ""}, {"van", ""}, {"von", ""},
        {"der", ""}, {"den", ""}, {"du", ""}, {"da", ""}, {"di", ""}, {"del", ""}, {"della", ""},
        {"delle", ""}, {"dei", ""}, {"dos", ""}, {"das", ""}, {"des", ""}, {"la", ""}, {"le", ""},
        {"ten", ""}, {"ter", ""}, {"zu", ""}, {"non", ""}, {"nec", ""}, {"sensu", ""}, {"auct", ""},
        {"emend", ""}, {"pro", ""}, {"hort", ""}, {"nom", ""}, {"al", ""}, {"y", ""}}});

template <class C> struct Lector {
    using Vista = VistaDe<C>;
    std::vector<Vista> w; // the words, glued parts taken apart: views into the text
    std::vector<Vista> autoria; // the words of the authorship being read
    bool mayusculas = true; // no letter of the text is in lower case

    // The words between blanks, each with its first parenthesis and dot
    // found on the way.
    void partir(Vista todo)
    {
        constexpr std::size_t no = Vista::npos;
        std::size_t inicio = 0, par = no, punto = no;
        for (std::size_t k = 0; k < todo.size(); ++k) {
            const C c = todo[k];
            switch (cp(c) < 0x80 ? kClases[cp(c)] : esBlanco(c) ? kBlanco : kOtra) {
            case kBlanco:
                if (k > inicio)
                    separar(todo.substr(inicio, k - inicio), par, punto);
                inicio = k + 1;
                par = punto = no;
                break;
            case kParentesis:
                par = par == no ? k - inicio : par;
                break;
            case kPunto:
                punto = punto == no ? k - inicio : punto;
                break;
            default:
                break;
            }
        }
        if (todo.size() > inicio)
            separar(todo.substr(inicio), par, punto);
    }

    // A word glued to a parenthesis ("dendrobii(H.C.") or a marker glued
    // to its epithet ("var.aurantiaca", "cf.alba") is two words. `par` and
    // `punto`: where the first "(" and "." of `t` are (npos for none).
    void separar(Vista t, std::size_t par, std::size_t punto)
    {
        if (par != Vista::npos && par > 0 && esPalabra(t.substr(0, par))) {
            w.emplace_back(t.substr(0, par));
            w.emplace_back(t.substr(par));
            return;
        }
        if (punto != Vista::npos && punto + 1 < t.size() && esLetra(t[punto + 1])) {
            bool superior = false;
            const Vista antes = t.substr(0, punto + 1), despues = t.substr(punto + 1);
            std::string_view q;
            if ((!rango(antes, superior).empty() || (q = calificador(antes)) == "cf."
                    || q == "aff.")
                && esPalabra(despues)) {
                w.emplace_back(antes);
                w.emplace_back(despues);
                return;
            }
        }
        w.emplace_back(t);
    }

    bool epiteto(Vista t) const
    {
        if (t.size() > 1 && esPorSigno(t[0]))
            t.remove_prefix(1);
        if (t.size() < 2 || !esLetra(t.front()) || !esLetra(t.back()))
            return false;
        if constexpr (kAscii<C>) {
            // By the table: an upper-case letter refused only in a text
            // with lower case.
            const unsigned char refusa = mayusculas ? kAjeno : kMayuscula;
            for (const char c : t)
                if ((kEnEpiteto[cp(c)] & refusa) == refusa)
                    return false;
        } else {
            for (const C c : t) {
                if (c == C('\'') || cp(c) == 0x2019 || c == C('-') || esMarca(c))
                    continue;
                if (!esLetra(c) || (!mayusculas && !esMinuscula(c) && esMayuscula(c)))
                    return false;
            }
        }
        if (t.size() > 6)
            return true;
        return kNoEpitetos.buscar(t) == nullptr;
    }

    bool capitalizada(Vista t) const
    {
        return esPalabra(t) && t.size() >= 2 && (mayusculas || esMayuscula(t[0]));
    }

    static bool signo(Vista t)
    {
        return t.size() == 1 && (esPorSigno(t[0]) || t[0] == C('x') || t[0] == C('X'));
    }
};

template <class C> void leerPartes(Lector<C> &l, NombreAnalizado &out);

// Whether `texto` is wholly in ASCII, and whether it has a lower-case ASCII
// letter: eight bytes at a time.
void mirar(std::string_view texto, bool &ascii, bool &minuscula)
{
    constexpr std::uint64_t altos = 0x8080808080808080u, unos = 0x0101010101010101u;
    std::uint64_t todos = 0, bajas = 0;
    std::size_t k = 0;
    for (; k + 8 <= texto.size(); k += 8) {
        std::uint64_t b;
        std::memcpy(&b, texto.data() + k, 8);
        todos |= b;
        // Bytes below 0x80 from 'a' to 'z': their high bit set in `bajas`
        // (the sums carry into no other byte).
        const std::uint64_t x = b & ~altos;
        bajas |= (x + (0x80 - 'a') * unos) & ~(x + (0x80 - 'z' - 1) * unos) & ~b;
    }
    for (; k < texto.size(); ++k) {
        const auto b = static_cast<unsigned char>(texto[k]);
        todos |= b;
        bajas |= b >= 'a' && b <= 'z' ? altos : 0;
    }
    ascii = (todos & altos) == 0;
    minuscula = (bajas & altos) != 0;
}

} // namespace

std::string NombreAnalizado::clave() const
{
    std::string out;
    clave(out);
    return out;
}

void NombreAnalizado::clave(std::string &out) const
{
    out = genero;
    for (const std::string &e : epitetos) {
        out += ' ';
        out += e;
    }
    if (!formula.empty()) {
        out += " \xC3\x97"; // ×
        for (const std::string &p : formula) {
            out += ' ';
            out += p;
        }
    }
}

int NombreAnalizado::letras() const
{
    const auto contar = [](std::string_view s) {
        int n = 0;
        std::size_t pos = 0;
        while (pos < s.size())
            n += esLetra(orv::text::utf8::next(s, pos)) ? 1 : 0;
        return n;
    };
    int n = contar(genero);
    for (const std::string &e : epitetos)
        n += contar(e);
    return n;
}

NombreAnalizado analizarNombre(std::string_view texto)
{
    NombreAnalizado out;
    analizarNombre(texto, out);
    return out;
}

void analizarNombre(std::string_view texto, NombreAnalizado &out)
{
    out.genero.clear();
    out.hibridoGenero = false;
    out.subgenero.clear();
    out.epitetos.clear();
    out.escritos.clear();
    out.rangos.clear();
    out.hibrido = false;
    out.formula.clear();
    out.calificador.clear();
    out.autoria.clear();
    // One reader of each form a thread, its buffers kept from name to name.
    bool ascii = true, minuscula = false;
    mirar(texto, ascii, minuscula);
    if (ascii) {
        thread_local Lector<char> l;
        l.w.clear();
        l.mayusculas = !minuscula;
        l.partir(texto);
        leerPartes(l, out);
        return;
    }
    thread_local Lector<char32_t> l;
    thread_local std::u32string todo; // the text's characters
    // A character takes at least a byte: written straight into place.
    todo.resize(texto.size());
    char32_t *const c = todo.data();
    std::size_t n = 0, pos = 0;
    while (pos < texto.size()) {
        const auto b = static_cast<unsigned char>(texto[pos]);
        if (b < 0x80) {
            c[n++] = b;
            ++pos;
        } else {
            c[n++] = orv::text::utf8::next(texto, pos);
        }
    }
    todo.resize(n);
    l.w.clear();
    l.mayusculas = true;
    for (std::size_t k = 0; k < n && l.mayusculas; ++k)
        if (esMinuscula(c[k]))
            l.mayusculas = false;
    l.partir(todo);
    leerPartes(l, out);
}

namespace {

template <class C> void leerPartes(Lector<C> &l, NombreAnalizado &out)
{
    using Vista = VistaDe<C>;
    const std::vector<Vista> &w = l.w;
    std::size_t i = 0;
    const auto hay = [&](std::size_t k) { return k < w.size(); };

    // Qualifiers written before the genus ("cf. Quercus robur").
    while (hay(i) && !calificador(w[i]).empty() && hay(i + 1) && l.capitalizada(w[i + 1])) {
        out.calificador = calificador(w[i]);
        ++i;
    }
    // The genus, with its hybrid sign.
    if (!hay(i))
        return;
    if (Lector<C>::signo(w[i]) && hay(i + 1) && esPalabra(w[i + 1])) {
        out.hibridoGenero = true;
        ++i;
    } else if (w[i].size() > 1 && esPorSigno(w[i][0]) && esPalabra(w[i].substr(1))) {
        out.hibridoGenero = true;
        paraNombres(w[i].substr(1), out.genero);
        ++i;
    }
    if (out.genero.empty()) {
        if (!esPalabra(w[i]))
            return;
        paraNombres(w[i], out.genero);
        ++i;
    }
    // A subgenus: a capitalised word in parentheses before an epithet.
    if (hay(i + 1) && w[i].size() > 3 && w[i].front() == C('(') && w[i].back() == C(')')
        && l.capitalizada(w[i].substr(1, w[i].size() - 2)) && l.epiteto(w[i + 1])) {
        paraNombres(w[i].substr(1, w[i].size() - 2), out.subgenero);
        ++i;
    }

    std::vector<Vista> &autoria = l.autoria;
    autoria.clear();
    bool enAutoria = false; // the authorship has begun: epithets only after a marker
    std::string_view rangoPendiente;
    bool hibridoPendiente = false;
    const auto anadirEpiteto = [&](Vista t) {
        if (t.size() > 1 && esPorSigno(t[0])) {
            hibridoPendiente = true;
            t.remove_prefix(1);
        }
        if (hibridoPendiente)
            out.hibrido = true;
        anadirPlegada(t, out.epitetos);
        anadirEscrita(t, out.escritos);
        out.rangos.emplace_back(rangoPendiente);
        rangoPendiente = {};
        hibridoPendiente = false;
        autoria.clear();
        enAutoria = false;
    };

    for (; hay(i); ++i) {
        const Vista t = w[i];
        bool superior = false;
        const std::string_view r = rango(t, superior);
        // A rank marker, when its epithet follows.
        if (!r.empty() && hay(i + 1)
            && (superior ? !enAutoria && out.epitetos.empty() && l.capitalizada(w[i + 1])
                         : l.epiteto(w[i + 1]))) {
            rangoPendiente = r;
            anadirEpiteto(w[++i]);
            continue;
        }
        // Qualifiers: "sp. nov.", "s. l.", "sensu lato" in two words.
        // (Each of their spellings begins with an s.)
        if (hay(i + 1) && t.size() <= 6 && w[i + 1].size() <= 8
            && plegar(plegar(t.front())) == C('s')) {
            const Corta<C> dos(t, w[i + 1]);
            const std::string_view q = calificador(dos.vista());
            if (q == "sp. nov." || q == "s.l." || q == "s.str.") {
                out.calificador = q;
                ++i;
                continue;
            }
        }
        if (const std::string_view q = calificador(t); !q.empty()) {
            const bool tras = q == "s.l." || q == "s.str." || q == "agg.";
            if (!enAutoria || tras) {
                out.calificador = q;
                continue;
            }
        }
        // A hybrid sign: a named hybrid before its epithet, a formula after one.
        if (Lector<C>::signo(t) && hay(i + 1)) {
            if (out.epitetos.empty() && !enAutoria && l.epiteto(w[i + 1])) {
                hibridoPendiente = true;
                continue;
            }
            if (!out.epitetos.empty()) {
                std::size_t k = i + 1;
                std::vector<std::string> padre;
                if (l.capitalizada(w[k]) || (w[k].size() == 2 && w[k][1] == C('.'))) {
                    anadirPlegada(w[k], padre);
                    ++k;
                }
                while (hay(k) && l.epiteto(w[k])) {
                    anadirPlegada(w[k], padre);
                    ++k;
                }
                const bool conGenero = l.capitalizada(w[i + 1]) || w[i + 1].size() == 2;
                if (padre.size() > (conGenero ? 1u : 0u)) {
                    // "Rosa canina × Rosa gallica", "× R. gallica": the same genus
                    if (conGenero
                        && (padre.front() == out.genero
                            || (padre.front().size() == 2 && padre.front()[1] == '.'
                                && padre.front()[0] == out.genero[0])))
                        padre.erase(padre.begin());
                    out.formula = std::move(padre);
                    autoria.clear();
                    enAutoria = true;
                    i = k - 1;
                    continue;
                }
            }
        }
        if (!enAutoria && (l.epiteto(t) || (t.size() > 1 && esPorSigno(t[0]) && l.epiteto(t)))) {
            anadirEpiteto(t);
            continue;
        }
        enAutoria = true;
        autoria.emplace_back(t);
    }

    for (std::size_t k = 0; k < autoria.size(); ++k) {
        if (k > 0)
            out.autoria += ' ';
        escribir(autoria[k], out.autoria);
    }
}

} // namespace

} // namespace verificar
