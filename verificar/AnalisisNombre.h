// A scientific name read into its parts, as a botanist (or a zoologist)
// writes it: genus, subgenus, epithets with their rank markers, hybrid
// signs, the qualifiers of open nomenclature, and the authorship.
//
// Read:
//   - the genus, with its hybrid sign ("×Cupressocyparis", "× C.", "x C.");
//   - a subgenus in parentheses after the genus ("Carabus (Tanaocarabus)");
//   - epithets: words in lower case (any word in a name written wholly in
//     capitals), letters, hyphens and an apostrophe inside ("o'donelli");
//     an infraspecific epithet written without its rank marker counts
//     ("Pinus nigra laricio") until the authorship begins;
//   - rank markers in any of their spellings, written back in one form:
//     subsp. (ssp., subspec., subspecies), var. (variety), subvar., f. (fo.,
//     fm., form., forma), subf., nothosubsp., nothovar., nothof., convar.,
//     prol., agamosp., and above the species subg., sect., subsect., ser.,
//     subser., nothosect. (followed by a capitalised epithet); a marker
//     glued to its epithet ("var.aurantiaca") is read apart; a marker counts
//     only when an epithet follows it, so the "f." (filius) of "L. f." or
//     "Hook. f. ex Drake" is an author's;
//   - the hybrid sign × (or a lone x or X) before an epithet, and hybrid
//     formulae ("Rosa canina × gallica", "Rosa canina × Rosa gallica");
//   - qualifiers: cf., aff., sp., spp., sp. nov., s.l., s.str., agg.,
//     in their usual spellings, taken out of the name;
//   - the authorship: everything from the first word that is none of the
//     above (capitalised names, initials, parentheses, ex, in, et, &, years,
//     particles such as de, van, von, d'), up to the next rank marker.
// Texts are UTF-8; the parts of the name are folded for comparison
// (orv::text::foldName), the authorship is kept as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace verificar {

struct NombreAnalizado {
    std::string genero; // folded; empty when the text begins with no word
    bool hibridoGenero = false;
    std::string subgenero; // folded
    std::vector<std::string> epitetos; // folded, in order
    std::vector<std::string> escritos; // the same epithets as written
    std::vector<std::string> rangos; // one per epithet: "subsp.", "var.", ... or ""
    bool hibrido = false; // a × before an epithet
    std::vector<std::string> formula; // the second parent of a formula, folded
    std::string calificador; // "cf.", "aff.", ...; empty when none
    std::string autoria; // the authorship of the last epithet (or of the genus)

    bool valido() const { return !genero.empty(); }
    // The words of the name: the genus and the epithets (and a formula's
    // "×" and second parent), folded, one blank between them. Rank
    // markers, hybrid signs of named hybrids, subgenus, qualifier and
    // authorship are left out: two names that differ only in those have
    // the same key.
    std::string clave() const;
    // The same, written into `out` (its room kept).
    void clave(std::string &out) const;
    // The letters of the genus and the epithets.
    int letras() const;
};

// Reads `texto`.
NombreAnalizado analizarNombre(std::string_view texto);
// The same, written into `out`, whose room is kept: reading many names into
// one object allocates little.
void analizarNombre(std::string_view texto, NombreAnalizado &out);

} // namespace verificar
