#include "AnalisisNombre.h"

#include "text/CaseFold.h"
#include "text/NameFold.h"
#include "text/Utf8.h"

#include <unicode/uchar.h>

#include <array>
#include <utility>

namespace verificar {

namespace {

constexpr char32_t kPorSigno = 0x00D7; // ×
using Vista = std::u32string_view;

bool esBlanco(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool esLetra(char32_t c)
{
    if (c < 0x80)
        return (c | 0x20) - U'a' < 26;
    return u_isalpha(static_cast<UChar32>(c));
}

bool esMarca(char32_t c)
{
    return c >= 0x80 && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

bool esMinuscula(char32_t c)
{
    if (c < 0x80)
        return c - U'a' < 26;
    return u_islower(static_cast<UChar32>(c));
}

bool esMayuscula(char32_t c)
{
    if (c < 0x80)
        return c - U'A' < 26;
    return u_isupper(static_cast<UChar32>(c)) || u_istitle(static_cast<UChar32>(c));
}

// Letters (with their marks) and hyphens, beginning with a letter.
bool esPalabra(Vista t)
{
    if (t.empty() || !esLetra(t.front()))
        return false;
    for (const char32_t c : t)
        if (c != U'-' && !esLetra(c) && !esMarca(c))
            return false;
    return true;
}

// A short word case-folded into a buffer of its own, without allocating;
// empty when longer than the buffer.
struct Corta {
    std::array<char32_t, 16> c{};
    std::size_t n = 0;
    explicit Corta(Vista t, bool sinPunto = true)
    {
        if (sinPunto && !t.empty() && t.back() == U'.')
            t.remove_suffix(1);
        if (t.size() > c.size())
            return;
        for (const char32_t x : t)
            c[n++] = orv::text::foldCase(x);
    }
    Corta(Vista a, Vista b)
    {
        if (a.size() + b.size() > c.size())
            return;
        for (const char32_t x : a)
            c[n++] = orv::text::foldCase(x);
        for (const char32_t x : b)
            c[n++] = orv::text::foldCase(x);
        if (n > 0 && c[n - 1] == U'.')
            --n;
    }
    Vista vista() const { return Vista(c.data(), n); }
};

bool soloAscii(Vista t)
{
    for (const char32_t c : t)
        if (c >= 0x80)
            return false;
    return true;
}

std::string paraNombres(Vista t)
{
    if (soloAscii(t)) {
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

std::string utf8(Vista t)
{
    if (soloAscii(t))
        return std::string(t.begin(), t.end());
    std::string out;
    orv::text::utf8::append(t, out);
    return out;
}

// Written spellings (case folded, without the dot) and their one form.
struct Forma {
    Vista escrita;
    std::string_view normal;
};

const std::array<Forma, 38> kRangos = {{
    {U"subsp", "subsp."},
    {U"ssp", "subsp."},
    {U"subspec", "subsp."},
    {U"subspecies", "subsp."},
    {U"var", "var."},
    {U"variety", "var."},
    {U"varietas", "var."},
    {U"subvar", "subvar."},
    {U"f", "f."},
    {U"fo", "f."},
    {U"fm", "f."},
    {U"form", "f."},
    {U"forma", "f."},
    {U"subf", "subf."},
    {U"subfo", "subf."},
    {U"subfm", "subf."},
    {U"subforma", "subf."},
    {U"nothosubsp", "nothosubsp."},
    {U"nothossp", "nothosubsp."},
    {U"nssp", "nothosubsp."},
    {U"nothovar", "nothovar."},
    {U"nvar", "nothovar."},
    {U"nothof", "nothof."},
    {U"nothofo", "nothof."},
    {U"convar", "convar."},
    {U"prol", "prol."},
    {U"proles", "prol."},
    {U"agamosp", "agamosp."},
    {U"subg", "subg."},
    {U"subgen", "subg."},
    {U"subgenus", "subg."},
    {U"sect", "sect."},
    {U"section", "sect."},
    {U"subsect", "subsect."},
    {U"ser", "ser."},
    {U"series", "ser."},
    {U"subser", "subser."},
    {U"nothosect", "nothosect."},
}};

// The marker `t` stands for ("" for none); `superior` tells a rank above
// the species, whose epithet is capitalised.
std::string_view rango(Vista t, bool &superior)
{
    if (t.size() < 1 || t.size() > 11)
        return {};
    // Every marker begins with one of these letters.
    if (const char32_t p = t.front() | 0x20;
        p != U's' && p != U'v' && p != U'f' && p != U'n' && p != U'c' && p != U'p' && p != U'a')
        return {};
    const Corta corta(t);
    const Vista p = corta.vista();
    for (std::size_t k = 0; k < kRangos.size(); ++k)
        if (p == kRangos[k].escrita) {
            superior = k >= 28;
            return kRangos[k].normal;
        }
    return {};
}

const std::array<Forma, 22> kCalificadores = {{
    {U"cf", "cf."},
    {U"cfr", "cf."},
    {U"conf", "cf."},
    {U"aff", "aff."},
    {U"affin", "aff."},
    {U"sp", "sp."},
    {U"spp", "spp."},
    {U"sp.nov", "sp. nov."},
    {U"spnov", "sp. nov."},
    {U"s.l", "s.l."},
    {U"s.lat", "s.l."},
    {U"sl", "s.l."},
    {U"s.str", "s.str."},
    {U"s.s", "s.str."},
    {U"s.stricto", "s.str."},
    {U"sstr", "s.str."},
    {U"agg", "agg."},
    {U"aggr", "agg."},
    {U"sensulato", "s.l."},
    {U"sensustricto", "s.str."},
    {U"s.lato", "s.l."},
    {U"nr", "cf."},
}};

std::string_view calificador(Vista t)
{
    if (t.empty() || t.size() > 14)
        return {};
    if (const char32_t p = t.front() | 0x20; p != U'c' && p != U'a' && p != U's' && p != U'n')
        return {};
    const Corta corta(t);
    const Vista p = corta.vista();
    for (const Forma &f : kCalificadores)
        if (p == f.escrita)
            return f.normal;
    return {};
}

// Lower-case words that belong to an authorship, never epithets.
constexpr std::array<Vista, 34> kNoEpitetos
    = {U"ex", U"in", U"et", U"and", U"de", U"van", U"von", U"der", U"den", U"du", U"da", U"di",
        U"del", U"della", U"delle", U"dei", U"dos", U"das", U"des", U"la", U"le", U"ten", U"ter",
        U"zu", U"non", U"nec", U"sensu", U"auct", U"emend", U"pro", U"hort", U"nom", U"al", U"y"};

struct Lector {
    std::u32string todo; // the text's characters
    std::vector<Vista> w; // the words, glued parts taken apart: views into todo
    std::vector<Vista> autoria; // the words of the authorship being read
    bool mayusculas = true; // no letter of the text is in lower case

    void leer(std::string_view texto)
    {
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
        for (std::size_t k = 0; k < n && mayusculas; ++k)
            if (esMinuscula(c[k]))
                mayusculas = false;
        std::size_t inicio = 0;
        for (std::size_t k = 0; k <= todo.size(); ++k)
            if (k == todo.size() || esBlanco(todo[k])) {
                if (k > inicio)
                    separar(Vista(todo).substr(inicio, k - inicio));
                inicio = k + 1;
            }
    }

    // A word glued to a parenthesis ("dendrobii(H.C.") or a marker glued
    // to its epithet ("var.aurantiaca", "cf.alba") is two words.
    void separar(Vista t)
    {
        const std::size_t par = t.find(U'(');
        if (par != Vista::npos && par > 0 && esPalabra(t.substr(0, par))) {
            w.emplace_back(t.substr(0, par));
            w.emplace_back(t.substr(par));
            return;
        }
        const std::size_t punto = t.find(U'.');
        if (punto != Vista::npos && punto + 1 < t.size() && esLetra(t[punto + 1])) {
            bool superior = false;
            const Vista antes = t.substr(0, punto + 1), despues = t.substr(punto + 1);
            if ((!rango(antes, superior).empty() || calificador(antes) == "cf."
                    || calificador(antes) == "aff.")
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
        if (t.size() > 1 && t[0] == kPorSigno)
            t.remove_prefix(1);
        if (t.size() < 2 || !esLetra(t.front()) || !esLetra(t.back()))
            return false;
        for (const char32_t c : t) {
            if (c == U'\'' || c == 0x2019 || c == U'-' || esMarca(c))
                continue;
            if (!esLetra(c) || (!mayusculas && !esMinuscula(c) && esMayuscula(c)))
                return false;
        }
        if (t.size() > 6)
            return true;
        const Corta p(t, false);
        for (const Vista n : kNoEpitetos)
            if (p.vista() == n)
                return false;
        return true;
    }

    bool capitalizada(Vista t) const
    {
        return esPalabra(t) && t.size() >= 2 && (mayusculas || esMayuscula(t[0]));
    }

    static bool signo(Vista t) { return t == U"×" || t == U"x" || t == U"X"; }
};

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
    // One reader a thread, its buffers kept from name to name.
    thread_local Lector l;
    l.todo.clear();
    l.w.clear();
    l.mayusculas = true;
    l.leer(texto);
    const std::vector<Vista> &w = l.w;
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
    if (Lector::signo(w[i]) && hay(i + 1) && esPalabra(w[i + 1])) {
        out.hibridoGenero = true;
        ++i;
    } else if (w[i].size() > 1 && w[i][0] == kPorSigno && esPalabra(Vista(w[i]).substr(1))) {
        out.hibridoGenero = true;
        out.genero = paraNombres(Vista(w[i]).substr(1));
        ++i;
    }
    if (out.genero.empty()) {
        if (!esPalabra(w[i]))
            return;
        out.genero = paraNombres(w[i]);
        ++i;
    }
    // A subgenus: a capitalised word in parentheses before an epithet.
    if (hay(i + 1) && w[i].size() > 3 && w[i].front() == U'(' && w[i].back() == U')'
        && l.capitalizada(Vista(w[i]).substr(1, w[i].size() - 2)) && l.epiteto(w[i + 1])) {
        out.subgenero = paraNombres(Vista(w[i]).substr(1, w[i].size() - 2));
        ++i;
    }

    std::vector<Vista> &autoria = l.autoria;
    autoria.clear();
    bool enAutoria = false; // the authorship has begun: epithets only after a marker
    std::string rangoPendiente;
    bool hibridoPendiente = false;
    const auto anadirEpiteto = [&](Vista t) {
        if (t.size() > 1 && t[0] == kPorSigno) {
            hibridoPendiente = true;
            t.remove_prefix(1);
        }
        if (hibridoPendiente)
            out.hibrido = true;
        out.epitetos.push_back(paraNombres(t));
        out.escritos.push_back(utf8(t));
        out.rangos.push_back(rangoPendiente);
        rangoPendiente.clear();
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
        if (hay(i + 1) && t.size() <= 6 && w[i + 1].size() <= 8) {
            const Corta dos(t, w[i + 1]);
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
        if (Lector::signo(t) && hay(i + 1)) {
            if (out.epitetos.empty() && !enAutoria && l.epiteto(w[i + 1])) {
                hibridoPendiente = true;
                continue;
            }
            if (!out.epitetos.empty()) {
                std::size_t k = i + 1;
                std::vector<std::string> padre;
                if (l.capitalizada(w[k]) || (w[k].size() == 2 && w[k][1] == U'.')) {
                    padre.push_back(paraNombres(w[k]));
                    ++k;
                }
                while (hay(k) && l.epiteto(w[k])) {
                    padre.push_back(paraNombres(w[k]));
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
        if (!enAutoria && (l.epiteto(t) || (t.size() > 1 && t[0] == kPorSigno && l.epiteto(t)))) {
            anadirEpiteto(t);
            continue;
        }
        enAutoria = true;
        autoria.emplace_back(t);
    }

    for (std::size_t k = 0; k < autoria.size(); ++k) {
        if (k > 0)
            out.autoria += ' ';
        orv::text::utf8::append(autoria[k], out.autoria);
    }
}

} // namespace verificar
