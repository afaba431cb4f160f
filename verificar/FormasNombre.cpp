#include "FormasNombre.h"

#include "text/Utf8.h"

#include <unicode/uchar.h>

#include <array>
#include <utility>
#include <vector>

namespace verificar::formas {

namespace {

constexpr char32_t kPorSigno = 0x00D7; // ×

char32_t plegarCaracter(char32_t c)
{
    if (c < 0x80)
        return c - U'A' < 26 ? c + 32 : c;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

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

bool esMinuscula(char32_t c)
{
    if (c < 0x80)
        return c - U'a' < 26;
    return u_islower(static_cast<UChar32>(c));
}

// Letters, combining marks (an accent written apart) and hyphens.
bool esParteDePalabra(char32_t c)
{
    return c == U'-' || esLetra(c)
        || (c >= 0x80 && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0);
}

bool esPalabra(std::u32string_view t)
{
    if (t.empty() || !esLetra(t.front()))
        return false;
    for (const char32_t c : t)
        if (!esParteDePalabra(c))
            return false;
    return true;
}

std::u32string plegado(std::u32string_view t)
{
    std::u32string out(t);
    for (char32_t &c : out)
        c = plegarCaracter(c);
    return out;
}

// The rank markers and how they are written back.
const std::array<std::pair<std::u32string_view, std::u32string_view>, 16> kRangos = {{
    {U"subsp.", U"subsp."},
    {U"subsp", U"subsp."},
    {U"ssp.", U"subsp."},
    {U"ssp", U"subsp."},
    {U"var.", U"var."},
    {U"var", U"var."},
    {U"subvar.", U"subvar."},
    {U"f.", U"f."},
    {U"fo.", U"f."},
    {U"forma", U"f."},
    {U"subf.", U"subf."},
    {U"nothosubsp.", U"nothosubsp."},
    {U"nothovar.", U"nothovar."},
    {U"nothof.", U"nothof."},
    {U"subforma", U"subf."},
    {U"convar.", U"convar."},
}};

std::u32string_view rango(std::u32string_view token)
{
    if (token.size() > 11 || token.size() < 2)
        return {};
    const std::u32string t = plegado(token);
    for (const auto &[escrito, normal] : kRangos)
        if (t == escrito)
            return normal;
    return {};
}

std::u32string_view indeterminado(std::u32string_view token)
{
    if (token.size() > 4 || token.size() < 2)
        return {};
    const std::u32string t = plegado(token);
    if (t == U"sp." || t == U"sp")
        return U"sp.";
    if (t == U"spp." || t == U"spp")
        return U"spp.";
    return {};
}

// The words of `texto`, as views into `todo` (its characters).
void palabras(std::string_view texto, std::u32string &todo, std::vector<std::u32string_view> &out)
{
    todo.clear();
    todo.reserve(texto.size());
    std::size_t pos = 0;
    while (pos < texto.size()) {
        const auto b = static_cast<unsigned char>(texto[pos]);
        if (b < 0x80) {
            todo += b;
            ++pos;
        } else {
            todo += orv::text::utf8::next(texto, pos);
        }
    }
    out.clear();
    std::size_t inicio = 0;
    for (std::size_t k = 0; k <= todo.size(); ++k) {
        if (k == todo.size() || esBlanco(todo[k])) {
            if (k > inicio)
                out.push_back(std::u32string_view(todo).substr(inicio, k - inicio));
            inicio = k + 1;
        }
    }
}

int contarLetras(std::u32string_view t)
{
    int n = 0;
    for (const char32_t c : t)
        n += esLetra(c) ? 1 : 0;
    return n;
}

} // namespace

std::string normalizarBlancos(std::string_view texto)
{
    std::string out;
    out.reserve(texto.size());
    bool blanco = false;
    std::size_t pos = 0;
    while (pos < texto.size()) {
        const std::size_t inicio = pos;
        const char32_t c = orv::text::utf8::next(texto, pos);
        if (esBlanco(c)) {
            blanco = true;
            continue;
        }
        if (blanco && !out.empty())
            out += ' ';
        blanco = false;
        const std::string_view leido = texto.substr(inicio, pos - inicio);
        if (c == 0xFFFD && leido != "\xEF\xBF\xBD")
            orv::text::utf8::append(c, out); // bytes that are not UTF-8: the replacement
        else
            out.append(leido);
    }
    return out;
}

std::string plegar(std::string_view texto)
{
    std::string out;
    out.reserve(texto.size());
    std::size_t pos = 0;
    while (pos < texto.size())
        orv::text::utf8::append(plegarCaracter(orv::text::utf8::next(texto, pos)), out);
    return out;
}

std::string claveExacta(std::string_view texto)
{
    // normalizarBlancos and plegar in one pass.
    std::string out;
    out.reserve(texto.size());
    bool blanco = false;
    std::size_t pos = 0;
    while (pos < texto.size()) {
        const auto b = static_cast<unsigned char>(texto[pos]);
        char32_t c;
        if (b < 0x80) {
            c = b;
            ++pos;
        } else {
            c = orv::text::utf8::next(texto, pos);
        }
        if (esBlanco(c)) {
            blanco = true;
            continue;
        }
        if (blanco && !out.empty())
            out += ' ';
        blanco = false;
        c = plegarCaracter(c);
        if (c < 0x80)
            out += static_cast<char>(c);
        else
            orv::text::utf8::append(c, out);
    }
    return out;
}

NombreSinAutor sinAutor(std::string_view texto)
{
    std::u32string todo;
    std::vector<std::u32string_view> w;
    palabras(texto, todo, w);
    bool mayusculas = true; // no letter of the name is in lower case
    for (const auto &p : w)
        for (const char32_t c : p)
            if (esMinuscula(c))
                mayusculas = false;
    const auto esEpiteto = [&](std::u32string_view t) {
        return t.size() >= 2 && esPalabra(t) && (mayusculas || esMinuscula(t[0]));
    };
    const auto esSignoSuelto
        = [](std::u32string_view t) { return t == U"×" || t == U"x" || t == U"X"; };

    NombreSinAutor out;
    std::u32string nombre;
    std::size_t i = 0;

    // The genus, with its hybrid sign.
    if (w.empty())
        return out;
    if (esSignoSuelto(w[0]) && w.size() > 1 && esPalabra(w[1])) {
        nombre = std::u32string(1, kPorSigno);
        nombre += w[1];
        i = 2;
    } else if ((w[0].size() > 1 && w[0][0] == kPorSigno
                   && esPalabra(std::u32string_view(w[0]).substr(1)))
        || esPalabra(w[0])) {
        // "×Genus" or a plain genus
        nombre = w[0];
        i = 1;
    } else {
        return out;
    }
    out.letras = contarLetras(nombre);
    const std::size_t largoGenero = nombre.size();

    const auto anadir = [&](std::u32string_view parte, bool epiteto) {
        nombre += U' ';
        nombre += parte;
        if (epiteto)
            out.letras += contarLetras(parte);
    };

    bool esperaEpiteto = true;
    bool soloGenero = true;
    for (; i < w.size(); ++i) {
        const std::u32string_view t = w[i];
        const bool haySiguiente = i + 1 < w.size();
        if (esperaEpiteto) {
            if ((t == U"×" || t == U"x" || (mayusculas && t == U"X")) && haySiguiente
                && esEpiteto(w[i + 1])) {
                anadir(std::u32string(1, kPorSigno).append(w[i + 1]), true);
                ++i;
                esperaEpiteto = soloGenero = false;
                continue;
            }
            if (t.size() > 1 && t[0] == kPorSigno && esEpiteto(t.substr(1))) {
                anadir(t, true);
                esperaEpiteto = soloGenero = false;
                continue;
            }
            if (esEpiteto(t)) {
                anadir(t, true);
                esperaEpiteto = soloGenero = false;
                continue;
            }
        }
        if (const std::u32string_view r = rango(t); !r.empty() && haySiguiente) {
            const std::u32string_view s = w[i + 1];
            if (esEpiteto(s) || (s.size() > 1 && s[0] == kPorSigno && esEpiteto(s.substr(1)))) {
                anadir(r, false);
                esperaEpiteto = true;
                soloGenero = false;
                continue;
            }
        }
        if (soloGenero) {
            if (const std::u32string_view s = indeterminado(t); !s.empty()) {
                anadir(s, false);
                esperaEpiteto = soloGenero = false;
                continue;
            }
        }
        // Authorship: skipped, and no epithet follows it but after a rank.
        esperaEpiteto = false;
        soloGenero = false;
    }

    const std::u32string p = plegado(nombre);
    std::string genero;
    orv::text::utf8::append(std::u32string_view(p).substr(0, largoGenero), genero);
    out.finGenero = genero.size();
    orv::text::utf8::append(p, out.texto);
    return out;
}

} // namespace verificar::formas
