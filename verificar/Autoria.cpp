/*
 * Reads an authorship into lists of authors and grades how well two of them agree. leerAutoria()
 * separates the text inside parentheses from the rest, and grupos() cuts each part into authors;
 * the last group outside becomes the principal authors, the earlier ones `anteriores`.
 * acuerdoAutoria() then compares the lists, letting an abbreviation match a longer name.
 */
#include "Autoria.h"

#include "text/NameFold.h"

#include <algorithm>

namespace verificar {

namespace {

bool separador(std::string_view palabra)
{
    return palabra == "&" || palabra == "et" || palabra == "and" || palabra == "y";
}

// Three digits are enough, so "[1820]" and "175?" both count as years.
bool esAnio(std::string_view palabra)
{
    std::size_t digitos = 0;
    for (const char c : palabra) {
        if (c >= '0' && c <= '9')
            ++digitos;
        else if (c != '[' && c != ']' && c != ',' && c != '-' && c != '?' && c != '"')
            return false;
    }
    return digitos >= 3;
}

// Splits `texto` (no parentheses) into groups at "ex" and "in", each a list
// of authors.
std::vector<std::vector<Autor>> grupos(std::string_view texto)
{
    // Starts with one group, so that out.back() exists even for an empty text.
    std::vector<std::vector<Autor>> out(1);
    std::string actual;
    bool punto = false;
    const auto cerrar = [&] {
        if (!actual.empty())
            out.back().push_back({orv::text::foldName(actual), punto});
        actual.clear();
        punto = false;
    };
    std::size_t pos = 0;
    while (pos <= texto.size()) {
        std::size_t fin = texto.find_first_of(" ,", pos);
        if (fin == std::string_view::npos)
            fin = texto.size();
        std::string_view palabra = texto.substr(pos, fin - pos);
        const bool coma = fin < texto.size() && texto[fin] == ',';
        pos = fin + 1;
        if (palabra.empty()) {
            if (coma)
                cerrar();
            continue;
        }
        if (palabra == "ex" || palabra == "in") {
            cerrar();
            // A leading "ex" opens no group, and an empty one left by a trailing "ex" is dropped
            // at the end, so the last group is empty only when it is the sole one.
            if (!out.back().empty())
                out.emplace_back();
            continue;
        }
        if (separador(palabra) || esAnio(palabra)) {
            cerrar();
            continue;
        }
        if (palabra == "al." || palabra == "al") // et al.
            continue;
        // Words run together until a separator: "Hook. f. ex Drake" gives "Hookf", abbreviated,
        // then "Drake" in a second group.
        for (const char c : palabra)
            if (c != '.' && c != '\'')
                actual += c;
        punto = palabra.back() == '.';
        if (coma)
            cerrar();
    }
    cerrar();
    if (out.size() > 1 && out.back().empty())
        out.pop_back();
    return out;
}

// The shorter name must end in a point and begin the longer one: "Mill." agrees with "Miller".
// When both are abbreviated it also needs four letters, so "L." does not agree with "Lam.".
bool acuerdan(const Autor &a, const Autor &b)
{
    if (a.letras == b.letras)
        return true;
    const Autor &corto = a.letras.size() < b.letras.size() ? a : b;
    const Autor &largo = &corto == &a ? b : a;
    return corto.abreviado && !corto.letras.empty() && largo.letras.starts_with(corto.letras)
        && (!largo.abreviado || corto.letras.size() >= 4);
}

// Compares pairwise, in order; two empty lists do not agree, so callers test for that case
// themselves.
bool acuerdanTodos(const std::vector<Autor> &a, const std::vector<Autor> &b)
{
    if (a.size() != b.size() || a.empty())
        return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!acuerdan(a[k], b[k]))
            return false;
    return true;
}

bool alguno(const std::vector<Autor> &a, const std::vector<Autor> &b)
{
    for (const Autor &x : a)
        for (const Autor &y : b)
            if (acuerdan(x, y))
                return true;
    return false;
}

} // namespace

Autoria leerAutoria(std::string_view texto)
{
    Autoria out;
    std::string fuera, dentro;
    int nivel = 0;
    for (const char c : texto) {
        if (c == '(') {
            ++nivel;
            // The blank keeps the words on either side of a parenthesis apart, as in "(L.)Mill.".
            dentro += ' ';
        } else if (c == ')') {
            // A stray ")" must not take the level below zero, or a later "(" would go unnoticed.
            nivel = std::max(0, nivel - 1);
            fuera += ' ';
        } else {
            (nivel > 0 ? dentro : fuera) += c;
        }
    }
    auto g = grupos(fuera);
    out.principal = std::move(g.back());
    for (std::size_t k = 0; k + 1 < g.size(); ++k)
        out.anteriores.insert(out.anteriores.end(), g[k].begin(), g[k].end());
    auto b = grupos(dentro);
    out.basionimo = std::move(b.back()); // "(A ex B)": B
    return out;
}

// Returns -1 when either side is empty, 3 for full agreement, 2 when only the basionym authors
// differ, 1 when some author is shared in whatever role, and 0 otherwise. Against "(L.) Mill.",
// "Mill." gives 2 and "L." gives 1. `anteriores` counts only towards 1, so "Hook. f. ex Drake"
// against "Drake" gives 3.
int acuerdoAutoria(const Autoria &escrita, const Autoria &entrada)
{
    if (escrita.vacia() || entrada.vacia())
        return -1;
    if (acuerdanTodos(escrita.principal, entrada.principal)
        || (escrita.principal.empty() && entrada.principal.empty())) {
        if (escrita.basionimo.empty() && entrada.basionimo.empty())
            return 3;
        return acuerdanTodos(escrita.basionimo, entrada.basionimo) ? 3 : 2;
    }
    const auto todos = [](const Autoria &a) {
        std::vector<Autor> t = a.principal;
        t.insert(t.end(), a.anteriores.begin(), a.anteriores.end());
        t.insert(t.end(), a.basionimo.begin(), a.basionimo.end());
        return t;
    };
    return alguno(todos(escrita), todos(entrada)) ? 1 : 0;
}

} // namespace verificar
