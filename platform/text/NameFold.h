// How scientific names compare when their spelling is taken as the
// nomenclature codes take it: case folded as CaseFold.h folds, diacritics
// left out (ë as e, ñ as n: the codes make them optional or transliterate
// them) and the ligatures æ, œ written out as ae, oe.
#pragma once

#include <string>
#include <string_view>

namespace orv::text {

// Appends `c` to `out` folded for name comparison: one to three characters,
// none for a combining mark.
void foldNameChar(char32_t c, std::u32string &out);

// `text` (UTF-8; invalid bytes read as U+FFFD) folded for name comparison,
// in UTF-8.
std::string foldName(std::string_view text);

} // namespace orv::text
