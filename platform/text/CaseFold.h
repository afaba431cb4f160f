// Case folding of one character, as every name comparison of the program
// folds: ASCII by table, the rest by ICU's default simple folding (one
// character for one).
#pragma once

#include <unicode/uchar.h>

namespace orv::text {

// `c` case-folded (simple folding: one character for one).
inline char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return c - U'A' < 26 ? c + 32 : c;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

} // namespace orv::text
