// The authorship of a name read into its authors, and how far the
// authorships of two names agree.
//
// "(Desf.) Samp.": Desf. in parentheses (the author of the basionym),
// Samp. the author of the name. "Hook. f. ex Drake", "Mill. in Gard.": the
// author after "ex" or "in" counts as the name's, the ones before as
// earlier. Authors are parted at "&", "et", "and" and commas; years are
// left out. Two authors agree when they are equal without blanks, dots,
// case and diacritics, or when one is an abbreviation (written with a dot)
// that the other begins with ("Bonpl." and "Bonpland").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace verificar {

struct Autor {
    std::string letras; // folded, without blanks and dots
    bool abreviado = false; // written with a final dot
};

struct Autoria {
    std::vector<Autor> principal; // the authors of the name
    std::vector<Autor> anteriores; // before "ex" or "in"
    std::vector<Autor> basionimo; // in parentheses

    bool vacia() const { return principal.empty() && basionimo.empty() && anteriores.empty(); }
};

Autoria leerAutoria(std::string_view texto);

// How the authorship written with a name (`escrita`) agrees with an
// entry's (`entrada`):
//   -1 nothing to compare (either is empty);
//    0 they disagree;
//    1 an author of one is among the other's, no more;
//    2 the name's authors agree, the parentheses do not (or only one has
//      them);
//    3 they agree (the parentheses too, or neither has them).
int acuerdoAutoria(const Autoria &escrita, const Autoria &entrada);

} // namespace verificar
