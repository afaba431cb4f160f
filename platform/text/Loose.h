// Loose comparison of short labels (column headers): the text without its
// accents, case folded, with blanks, "_" and "-" left out, so that
// "Nombre científico", "nombre_cientifico" and "NOMBRECIENTIFICO" are one.
#pragma once

#include <string>
#include <string_view>

namespace orv::text {

// The loose key of UTF-8 `text` (ill-formed bytes read as U+FFFD): NFD,
// combining marks dropped, case folded, blanks, "_" and "-" dropped.
std::string looseKey(std::string_view text);

} // namespace orv::text
