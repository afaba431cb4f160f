// Table and column names compared as the engine compares them: without
// regard to case, by ICU's full default case folding.
#pragma once

#include <string>
#include <string_view>

namespace orv::text {

// `name` (UTF-8) case-folded in full ("Straße" and "STRASSE" fold alike);
// an ill-formed sequence folds as U+FFFD.
std::string foldedName(std::string_view name);

// True when `a` and `b` (UTF-8) fold alike.
bool sameName(std::string_view a, std::string_view b);

} // namespace orv::text
