// The forms in which the checker compares a name: its text with blanks
// normalised, its case-folded text, and the name without its authorship.
//
// Case is folded as the name box's completion folds it: character by
// character with ICU's simple case folding, so a letter matches its capital
// and ſ matches s, but an accented letter matches only itself and ß never
// matches ss. Texts are UTF-8; invalid bytes read as U+FFFD, one per byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace verificar {

// A name without its authorship, case-folded: the genus, then a blank and
// the rest (epithets and rank markers, one blank between them). Empty when
// the name does not begin with a word that can be a genus.
struct NombreSinAutor {
    std::string texto; // folded UTF-8
    std::size_t finGenero = 0; // bytes of texto taken by the genus
    int letras = 0; // letters of the genus and the epithets

    std::string_view genero() const { return std::string_view(texto).substr(0, finGenero); }
    // What follows the genus, without the blank; empty for a genus alone.
    std::string_view resto() const
    {
        return finGenero < texto.size() ? std::string_view(texto).substr(finGenero + 1)
                                        : std::string_view();
    }
};

namespace formas {

// `texto` without white space at its ends and with every run of white
// space inside (blanks, tabs, no-break spaces: Unicode White_Space) as one
// blank.
std::string normalizarBlancos(std::string_view texto);

// `texto` case-folded as described above, in UTF-8.
std::string plegar(std::string_view texto);

// The key that two names compare equal by in the first, exact step: the
// text with blanks normalised, case-folded.
std::string claveExacta(std::string_view texto);

// The name without its authorship. Kept: the genus (the first word), the
// species epithet right after it, and each epithet that follows a rank
// marker (subsp., ssp., var., subvar., f., fo., forma, subf.,
// nothosubsp., nothovar.; with or without the dot for ssp., subsp. and var.;
// written back as subsp., var., subvar., f., subf., ...); "sp." or "spp."
// right after the genus. The hybrid sign × is kept joined to the word it
// marks, whether written "× Genus", "×Genus", or with a lone x in its place
// ("x Genus", "Genus x epithet"). Everything else is authorship: author
// names and their abbreviations, parentheses, "&", "ex", years. An epithet
// is a word of letters (and hyphens) of two or more that begins in lower
// case; in a name written wholly in capitals any such word counts. A rank
// marker counts only when an epithet follows it, so the "f." of "L. f." is
// an author's.
NombreSinAutor sinAutor(std::string_view texto);

} // namespace formas
} // namespace verificar
