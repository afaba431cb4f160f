// The forms in which the checker compares a whole written name: its text
// with blanks normalised and its case-folded text (the parts of a name are
// read by AnalisisNombre).
//
// Case is folded as the name box's completion folds it: character by
// character with the text module's simple case folding (orv::text::foldCase),
// so a letter matches its capital and ſ matches s, but an accented letter
// matches only itself and ß never matches ss. Texts are UTF-8; invalid
// bytes read as U+FFFD, one per byte.
#pragma once

#include <string>
#include <string_view>

namespace verificar::formas {

// `texto` without white space at its ends and with every run of white
// space inside (blanks, tabs, no-break spaces: Unicode White_Space) as one
// blank.
std::string normalizarBlancos(std::string_view texto);

// `texto` case-folded as described above, in UTF-8.
std::string plegar(std::string_view texto);

// The key that two names compare equal by in the first, exact step: the
// text with blanks normalised, case-folded.
std::string claveExacta(std::string_view texto);

} // namespace verificar::formas
